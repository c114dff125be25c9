// Shared pieces of the upgrade tasks' tests: a question box answering from
// a script, and the cube service agent over the HTTP cube service published
// as "cube_svc".
#pragma once

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bus/brenmar/brenmar_env.h"
#include "cloud/cloud_services_impl.h"
#include "cloud/remote_utls.h"
#include "common/err_prompt.h"
#include "core/cube/cube_svc_agent.h"
#include "platform/context/context.h"

namespace upgrade_test {

// Keeps each text and type, counts the shows, answers from the script (no
// once it runs out).
struct scripted_box : orvia::prompt {
  void set(const wchar_t* text, int type) override {
    asked.push_back(text);
    types.push_back(type);
  }
  void show() override { ++shown; }
  bool answer() override {
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }
  std::deque<bool> answers;
  std::vector<std::wstring> asked;
  std::vector<int> types;
  int shown = 0;
};

// An agent over the user's cubes of the started environment, without reply
// cache, published as "cube_svc" (the caller erases the key).
inline std::unique_ptr<orvia::cube_svc_agent> publish_agent() {
  auto inner = boost::make_shared<orvia::nimbra::cube_svc_impl>(
      boost::bind(&orvia::nimbra::remote_utls::get_acs, orvia::service_def::update_level_t(0)), nullptr);
  auto agent = std::make_unique<orvia::cube_svc_agent>(&orvia::brenmar_env::ins()->get_my_cubes()->cubes, inner);
  orvia::context::set(L"cube_svc", static_cast<orvia::nimbra::cube_svc*>(agent.get()));
  return agent;
}

}  // namespace upgrade_test
