// The launcher's own web proxy names the seer task's address.
#include <gtest/gtest.h>

#include "assistant_core/http_seer_task.h"
#include "launcher/main_dlg.h"
#include "platform/webctl/web_session.h"

TEST(ie_proxy, launcher_process_proxy_is_the_seer_tasks_address) {
  platform::webctl::set_session_proxy("");
  kestin::set_ie_proxy();
  EXPECT_EQ(platform::webctl::session_proxy(), "127.0.0.1:8080");
  EXPECT_EQ(platform::webctl::session_proxy(),
            std::string(orvia::http_seer_task::listen_address) + ":" + orvia::http_seer_task::listen_port);
}
