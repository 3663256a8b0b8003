// Prints the verdicts of the tool guards for a command or a path.
//
// guard-cli danger [--workspace DIR] [--run-folder DIR] COMMAND   -> "Kind [detail]" or "none"
// guard-cli secret [--base DIR] PATH                               -> "secret" or "not secret"
// guard-cli outside [--tool NAME] --project DIR PATH               -> the outside path or "inside"
// guard-cli readonly [--run-folder DIR] COMMAND                     -> "allowed" or "refused"
#include <iostream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/relay_client/guards/danger.h"
#include "agent/relay_client/guards/readonly.h"
#include "agent/relay_client/guards/readonly_commands.h"
#include "agent/relay_client/guards/secret_guard.h"

int main(int argc, char** argv) {
  using namespace drav::relay;
  if (argc < 3) {
    std::cerr << "usage: guard-cli danger|secret|outside|readonly [options] TEXT\n";
    return 2;
  }
  const std::string mode = argv[1];
  std::optional<std::string> workspace, run_folder, base, project;
  std::string tool = "write_file";
  int i = 2;
  for (; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--workspace") workspace = argv[i + 1];
    else if (a == "--run-folder") run_folder = argv[i + 1];
    else if (a == "--base") base = argv[i + 1];
    else if (a == "--project") project = argv[i + 1];
    else if (a == "--tool") tool = argv[i + 1];
    else break;
  }
  if (i != argc - 1) {
    std::cerr << "guard-cli: one text after the options\n";
    return 2;
  }
  const std::string text = argv[i];
  if (mode == "danger") {
    auto c = classify_dangerous_command(text, workspace, run_folder);
    if (!c) std::cout << "none\n";
    else std::cout << danger_kind_name(c->kind) << (c->detail.empty() ? "" : " " + c->detail) << "\n";
  } else if (mode == "secret") {
    const bool secret = is_secret_file_path(text) || secret_path_guard(text, base);
    std::cout << (secret ? "secret" : "not secret") << "\n";
  } else if (mode == "outside") {
    if (!project) {
      std::cerr << "guard-cli: outside needs --project\n";
      return 2;
    }
    auto out = outside_project_target(tool, nlohmann::ordered_json{{"path", text}}, *project);
    std::cout << (out ? *out : std::string("inside")) << "\n";
  } else if (mode == "readonly") {
    const bool ok = classify_readonly_command(text, program_lookup_in(run_folder.value_or(".")));
    std::cout << (ok ? "allowed" : "refused") << "\n";
  } else {
    std::cerr << "guard-cli: unknown mode " << mode << "\n";
    return 2;
  }
  return 0;
}
