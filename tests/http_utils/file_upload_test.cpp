// A form's file part is read from the descriptor the caller opened: the file
// is held at the server after the exchange began, then its name is renamed
// over, it is cut short or it grows. A renamed name is never read; a file cut
// short or grown fails the exchange with its reason; a file left alone
// arrives whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "helpers/owned_fd.h"
#include "http_utils/http_exchange.h"
#include "http_utils/local_server.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Larger than what the loopback's socket buffers take in, so that the
// sender is still reading the file while the server holds its request.
constexpr size_t kFileBytes = size_t{48} << 20;

enum class Meanwhile { kNothing, kRenamedOver, kCutShort, kGrown };

struct Row {
  const char* name;
  Meanwhile meanwhile;
  // Empty: the exchange succeeds and the server got the file whole.
  const char* failure;
};

TEST(FileUpload, TheFileSentIsTheOneOpenedAndAChangeMeanwhileFailsWithItsReason) {
  const Row rows[] = {
      {"left alone", Meanwhile::kNothing, ""},
      {"renamed over", Meanwhile::kRenamedOver, ""},
      {"cut short", Meanwhile::kCutShort, "上传的文件在发送时变短了"},
      {"grown", Meanwhile::kGrown, "上传的文件在发送时变长了"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::TempEnv env;
    const fs::path file = env.root() / "clip.mp4";
    std::ofstream(file, std::ios::binary) << std::string(kFileBytes, 'a');
    OwnedFd opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(opened.fd, 0);

    // Declared before the server, which ends its handlers when it goes.
    std::promise<void> arrived;
    std::promise<void> go;
    std::shared_future<void> going = go.get_future().share();
    std::string received;
    LocalServer server;
    server.server().Post("/up", [&](const httplib::Request&, httplib::Response& response,
                                    const httplib::ContentReader& reader) {
      arrived.set_value();
      going.wait();
      reader([](const httplib::MultipartFormData&) { return true; },
             [&](const char* data, size_t size) {
               received.append(data, size);
               return true;
             });
      response.set_content("ok", "text/plain");
    });

    HttpExchangeRequest request;
    request.address_source = HttpAddressSource::kConfiguredService;
    request.method = "POST";
    request.url = server.url("/up");
    request.form.push_back(HttpFormPart{"file", "", "clip.mp4", "video/mp4", opened.fd});
    auto sent = std::async(std::launch::async, [&] { return send_http_in_process(request); });
    arrived.get_future().wait();
    switch (row.meanwhile) {
      case Meanwhile::kNothing: break;
      case Meanwhile::kRenamedOver: {
        const fs::path other = env.root() / "key";
        std::ofstream(other, std::ios::binary) << std::string(kFileBytes, 'K');
        fs::rename(other, file);
        break;
      }
      case Meanwhile::kCutShort: fs::resize_file(file, 1u << 20); break;
      case Meanwhile::kGrown: std::ofstream(file, std::ios::binary | std::ios::app) << "more"; break;
    }
    go.set_value();
    HttpReply reply = sent.get();
    if (*row.failure == '\0') {
      ASSERT_TRUE(reply.ok()) << reply.failure_detail;
      EXPECT_EQ(reply.status, 200) << received.size();
      EXPECT_EQ(reply.body, "ok");
      EXPECT_EQ(received, std::string(kFileBytes, 'a'));
    } else {
      EXPECT_FALSE(reply.ok());
      EXPECT_NE(reply.failure_detail.find(row.failure), std::string::npos) << reply.failure_detail;
    }
  }
}

TEST(FileUpload, NoFileButARegularOneIsSent) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  OwnedFd read_end(pipe_ends[0]);
  OwnedFd write_end(pipe_ends[1]);
  HttpExchangeRequest request;
  request.address_source = HttpAddressSource::kConfiguredService;
  request.method = "POST";
  request.url = "http://127.0.0.1:1/up";
  request.form.push_back(HttpFormPart{"file", "", "clip.mp4", "video/mp4", read_end.fd});
  HttpReply reply = send_http_in_process(request);
  EXPECT_FALSE(reply.ok());
  EXPECT_EQ(reply.failure_detail, "上传的不是普通文件");
}

}  // namespace
}  // namespace zarvo
