// A package's YAML file, read as a file of its own folder and parsed.

#include "yaml_file.h"

#include "printable.h"
#include "whole_file.h"

Error load_yaml_file(const std::string& path, long long most, YAML::Node& doc) {
  const WholeFile text = read_outside_file(path, most);
  if (text.error) return text.error;
  try {
    doc = YAML::Load(text.bytes);
  } catch (const YAML::Exception& e) {
    return escaped(path) + ":" + std::to_string(e.mark.line + 1) + ":" + std::to_string(e.mark.column + 1) +
           ": " + e.msg;
  }
  return std::nullopt;
}
