// A package's YAML file (problem.yaml, submissions.yaml, test_group.yaml, a case's NAME.yaml)
// read whole as a file of its own folder (no link out of it, no FIFO or device, at most `most`
// bytes) and parsed, a syntax error located as "PATH:LINE:COLUMN: message". Cost: one read and
// one parse of the file.
#pragma once

#include <yaml-cpp/yaml.h>

#include <string>

#include "results.h"

// The document of the file at path into doc (a Null node for an empty file).
[[nodiscard]] Error load_yaml_file(const std::string& path, long long most, YAML::Node& doc);
