// The page's inline style sheet: colours by verdict, and a pattern of each verdict's own, so
// that cells also read in grey and without colour. Nothing here loads anything.
#pragma once

namespace page {

// Holds the page's whole look in one string literal, with no script and no outside file. Most
// verdict colours are variables on :root; each rule takes two selectors, so a class such as v-wa,
// set by verdict_class, works on a parent cell or on the .verdict element itself. White letters
// need their backgrounds, so print-color-adjust: exact keeps these on paper, where browsers
// usually drop them. A 10px .point has a -5px margin, which puts its centre on its left position.
// In print, .scroll stops clipping, as paper cannot scroll. The literal ends at the first closing
// parenthesis followed by a double quote, so no rule may contain that pair.
inline constexpr char page_style[] = R"(
:root { color-scheme: light; --ok: #1a7f37; --wa: #cf222e; --tle: #bc4c00; --mle: #8250df; --ole: #0a6b8a;
  --re: #a40e26; --fail: #24292f; --none: #8c959f; }
* { box-sizing: border-box; }
body { font: 14px/1.4 system-ui, sans-serif; margin: 1em auto; max-width: 1400px; padding: 0 1em; color: #1f2328; }
h1 { font-size: 1.4em; margin: 0 0 .4em; } h2 { font-size: 1.15em; margin: 1.2em 0 .4em; }
h3 { font-size: 1em; margin: .8em 0 .3em; }
code, pre, .num { font-family: ui-monospace, monospace; }
pre { white-space: pre-wrap; word-break: break-all; background: #f6f8fa; padding: .4em; margin: .3em 0; }
dl.facts { display: grid; grid-template-columns: max-content auto; gap: .1em 1em; margin: 0; }
dl.facts dt { font-weight: 600; } dl.facts dd { margin: 0; }
table { border-collapse: collapse; }
table.matrix { width: 100%; table-layout: auto; }
.matrix th, .matrix td { border: 1px solid #d0d7de; padding: 2px 4px; vertical-align: top; }
.matrix thead th { background: #f6f8fa; font-weight: 600; }
.matrix th.name { text-align: left; overflow-wrap: break-word; min-width: 8em; max-width: 15em; font-weight: 600; }
.matrix td.cell { min-width: 3.8em; }
.matrix td.fig, .matrix td.rule { white-space: nowrap; }
tr.broken th.name { border-left: 5px solid var(--wa); }
.mark { color: var(--wa); font-weight: 700; }
.verdict { display: block; font-weight: 700; text-align: center; color: #fff; border-radius: 2px;
  text-decoration: none; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
.v-ok .verdict, .verdict.v-ok { background: var(--ok); }
.v-wa .verdict, .verdict.v-wa { background: repeating-linear-gradient(45deg, var(--wa) 0 6px, #a01820 6px 9px); }
.v-tle .verdict, .verdict.v-tle { background: repeating-linear-gradient(0deg, var(--tle) 0 4px, #8a3800 4px 6px); }
.v-mle .verdict, .verdict.v-mle { background: radial-gradient(#5a2ea6 25%, var(--mle) 30%) 0 0 / 6px 6px; }
.v-ole .verdict, .verdict.v-ole { background: repeating-linear-gradient(90deg, var(--ole) 0 5px, #064a60 5px 7px); }
.v-re .verdict, .verdict.v-re { background: repeating-linear-gradient(-45deg, var(--re) 0 6px, #6e0718 6px 9px); }
.v-fail .verdict, .verdict.v-fail { background: var(--fail); outline: 2px dashed #fff; outline-offset: -3px; }
.v-none .verdict, .verdict.v-none { background: var(--none); }
.v-ce .verdict, .verdict.v-ce { background: repeating-linear-gradient(135deg, var(--fail) 0 3px, #57606a 3px 6px); }
pre.errors { margin: 4px 0 0; font-size: 12px; white-space: pre-wrap; color: #cf222e; }
.bar { position: relative; height: 8px; background: #eaeef2; margin: 3px 0 1px;
  -webkit-print-color-adjust: exact; print-color-adjust: exact; }
.bar .fill { position: absolute; left: 0; top: 0; bottom: 0; background: #57606a; }
.bar .limit, .bar .bound { position: absolute; top: -2px; bottom: -2px; width: 0; }
.bar .limit { border-left: 2px solid #000; }
.bar .bound { border-left: 2px dotted var(--tle); }
.cell .figs { font-size: 11px; line-height: 1.25; white-space: nowrap; color: #57606a; text-align: right; }
.cell .figs span { display: block; }
.legend span { margin-right: 1.2em; white-space: nowrap; }
.legend .verdict { display: inline-block; min-width: 3em; }
.swatch { display: inline-block; width: 1.4em; height: 8px; vertical-align: middle; }
.axis-table td, .axis-table th { padding: 1px 6px; text-align: left; white-space: nowrap; }
.axis-table td.track { width: 100%; min-width: 20em; }
.track .lane { position: relative; height: 14px; background: #f6f8fa; }
.lane .limit { position: absolute; top: 0; bottom: 0; border-left: 2px solid #000; }
.lane .step { position: absolute; top: 0; bottom: 0; background: #d0d7de; }
.lane .point { position: absolute; top: 2px; width: 10px; height: 10px; margin-left: -5px; }
.point.lower { background: var(--ok); clip-path: polygon(0 0, 100% 50%, 0 100%); }
.point.upper { background: var(--tle); clip-path: polygon(100% 0, 0 50%, 100% 100%); }
.lane .ticks { position: absolute; top: 0; bottom: 0; left: 0; right: 0;
  background-image: linear-gradient(90deg, #8c959f 1px, transparent 1px); }
.lane .tick-label { position: absolute; top: 0; font-size: 10px; padding-left: 3px; }
details.case { border: 1px solid #d0d7de; margin: 3px 0; padding: 2px 6px; }
details.case summary { cursor: pointer; }
details.case summary .verdict { display: inline-block; min-width: 3em; margin-right: .5em; }
details.case p { margin: .25em 0; }
table.diff th { text-align: right; padding-right: .6em; vertical-align: top; }
table.diff pre { margin: 1px 0; }
table.grid td, table.grid th { border: 1px solid #d0d7de; padding: 0 2px; text-align: center; font-size: 11px; }
table.grid .verdict { min-width: 1.3em; }
.scroll { overflow-x: auto; }
footer { margin-top: 1.5em; border-top: 1px solid #d0d7de; padding-top: .5em; }
@media print {
  body { max-width: none; margin: 0; font-size: 10px; }
  tr, details { break-inside: avoid; }
  .scroll { overflow: visible; }
}
)";

}  // namespace page
