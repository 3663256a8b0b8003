#pragma once
// Starting a prompt as a cloud run of the relay: the job is created, then launched.
#include <cstdint>
#include <string>

#include "drav/core/result.h"

namespace drav::agent {

struct CloudRunRequest {
  std::string prompt;
  std::string conversation_id;
  std::string cwd;
  std::string model;
  std::uint64_t deadline_secs = 7200;
  bool autonomous = false;
};

// Blocking (up to 20 s per request): the job's id, or the text to show the user.
Result<std::string> start_cloud_run(const CloudRunRequest& r);
// The JSON body of the job creation.
std::string cloud_run_body(const CloudRunRequest& r);

// Cloud tasks started in this process since the frame loop last took the count.
std::uint64_t take_started_cloud_tasks();
std::uint64_t started_cloud_tasks();

}  // namespace drav::agent
