// Model input attachments: which attachments travel as parts, the notes and
// fallback notices the model reads instead, and that local files are read
// only from the attachment folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "agent/llm_input_attachments.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

constexpr size_t kEightMiB = 8 * 1024 * 1024;

class AttachmentsTest : public ::testing::Test {
 protected:
  AttachmentsTest() {
    workspace = env.root() / "workspace";
    fs::create_directories(workspace);
    folders.folders = {workspace, workspace / ".zarvo" / "chat-attachments"};
  }
  std::string make_file(const fs::path& path, size_t size) {
    write_file(path, std::string(size, 'x'));
    return path.string();
  }

  TempEnv env;
  fs::path workspace;
  AttachmentSearchFolders folders;
};

Json image(const std::string& path, const std::string& mime = "image/png") {
  return Json{{"kind", "image"},
              {"mimeType", mime},
              {"name", " shot.png "},
              {"deliveryMode", "direct-input"},
              {"absolutePath", path}};
}

TEST_F(AttachmentsTest, ImageFileSizeLimitAndNoticeByModel) {
  const std::string exact = make_file(workspace / "exact.png", kEightMiB);
  const std::string over = make_file(workspace / "over.png", kEightMiB + 1);

  auto part = direct_input_attachment_part(image(exact), "openai", folders);
  ASSERT_TRUE(part.ok());
  ASSERT_TRUE(part.value().has_value());
  EXPECT_EQ((*part.value())["name"], "shot.png");
  EXPECT_EQ((*part.value())["mimeType"], "image/png");
  EXPECT_EQ((*part.value())["base64Data"].get<std::string>().size(), (kEightMiB + 2) / 3 * 4);

  struct Case {
    std::string model;
    bool reason;
    bool notice;
  } cases[] = {{"gpt-4o", false, false}, {"gpt-4o", true, true}, {"deepseek-chat", false, true}};
  for (const Case& c : cases) {
    Json attachment = image(over);
    if (c.reason) attachment["multimodalFallbackReason"] = "too big";
    auto built = build_llm_input_attachments("look", attachment, "openai", c.model, folders);
    ASSERT_TRUE(built.ok()) << c.model;
    const std::string content = built.value().context_message["content"];
    EXPECT_FALSE(built.value().context_message.contains("input_attachments"));
    EXPECT_EQ(content.find("不支持直接接收图片多模态输入") != std::string::npos, c.notice) << c.model << c.reason;
    EXPECT_NE(content.find("本地路径 `" + over + "`"), std::string::npos);
  }
}

TEST_F(AttachmentsTest, PartSelectionTable) {
  const std::string audio_over = make_file(workspace / "a.mp3", 20 * 1024 * 1024 + 1);
  struct Case {
    const char* label;
    Json attachment;
    std::string protocol;
    bool part;
  } cases[] = {
      {"direct mode with blanks and capitals",
       Json{{"kind", "image"}, {"mimeType", "image/png"}, {"deliveryMode", " Direct-Input "}, {"base64Data", "aGk="}},
       "openai", true},
      {"not direct", Json{{"kind", "image"}, {"mimeType", "image/png"}, {"base64Data", "aGk="}}, "openai", false},
      {"heic refused under openai",
       Json{{"kind", "image"}, {"mimeType", "image/heic"}, {"deliveryMode", "direct-input"}, {"base64Data", "aGk="}},
       "openai", false},
      {"audio refused under anthropic",
       Json{{"kind", "audio"}, {"mimeType", "audio/mpeg"}, {"deliveryMode", "direct-input"}, {"base64Data", "aGk="}},
       "anthropic", false},
      {"audio accepted under gemini",
       Json{{"kind", "audio"}, {"mimeType", "audio/mpeg"}, {"deliveryMode", "direct-input"}, {"base64Data", "aGk="}},
       "gemini", true},
      {"audio over 20 MiB under gemini",
       Json{{"kind", "audio"}, {"deliveryMode", "direct-input"}, {"absolutePath", audio_over}}, "gemini", false},
      {"four characters ending == are one byte",
       Json{{"kind", "image"}, {"mimeType", "image/png"}, {"deliveryMode", "direct-input"}, {"base64Data", "QQ=="}},
       "openai", true},
      {"unknown protocol",
       Json{{"kind", "image"}, {"mimeType", "image/png"}, {"deliveryMode", "direct-input"}, {"base64Data", "aGk="}},
       "ollama", false},
  };
  for (const Case& c : cases) {
    auto part = direct_input_attachment_part(c.attachment, c.protocol, folders);
    ASSERT_TRUE(part.ok()) << c.label;
    EXPECT_EQ(part.value().has_value(), c.part) << c.label;
  }
}

TEST_F(AttachmentsTest, DataUrlWithoutBase64PieceFallsBackToBase64Data) {
  Json attachment{{"kind", "image"},
                  {"deliveryMode", "direct-input"},
                  {"inlineDataUrl", "data:image/gif,AAAA"},
                  {"base64Data", "QUJD"},
                  {"mimeType", "image/gif"}};
  auto part = direct_input_attachment_part(attachment, "openai", folders);
  ASSERT_TRUE(part.ok() && part.value());
  EXPECT_EQ((*part.value())["base64Data"], "QUJD");

  Json from_url{{"kind", "image"},
                {"deliveryMode", "direct-input"},
                {"inlineDataUrl", " data:image/webp;charset=x;BASE64, UklG "}};
  part = direct_input_attachment_part(from_url, "openai", folders);
  ASSERT_TRUE(part.ok() && part.value());
  EXPECT_EQ((*part.value())["base64Data"], "UklG");
  EXPECT_EQ((*part.value())["mimeType"], "image/webp");
}

TEST_F(AttachmentsTest, FilesOutsideTheFoldersOrNotRegularGiveNotesOnly) {
  TempEnv elsewhere;
  const std::string secret = make_file(elsewhere.root() / "id_rsa.png", 10);
  fs::create_symlink(secret, workspace / "link.png");
  fs::create_directories(workspace / "dir.png");
  // Opening a pipe for reading would wait for a writer; it is refused instead.
  ASSERT_EQ(mkfifo((workspace / "pipe.png").c_str(), 0600), 0);
  for (const std::string& path :
       {secret, (workspace / "link.png").string(), (workspace / "dir.png").string(), (workspace / "pipe.png").string(),
        std::string("/dev/zero"), std::string("relative/missing.png")}) {
    auto part = direct_input_attachment_part(image(path), "openai", folders);
    ASSERT_TRUE(part.ok()) << path << part.error();
    EXPECT_FALSE(part.value().has_value()) << path;
    auto built = build_llm_input_attachments("see", image(path), "openai", "gpt-4o", folders);
    ASSERT_TRUE(built.ok());
    EXPECT_FALSE(built.value().context_message.contains("input_attachments")) << path;
  }
  // A file of the folders reached through a link inside them still counts.
  const std::string inside = make_file(workspace / ".zarvo" / "chat-attachments" / "in.png", 3);
  fs::create_symlink(inside, workspace / "alias.png");
  auto part = direct_input_attachment_part(image((workspace / "alias.png").string()), "openai", folders);
  ASSERT_TRUE(part.ok() && part.value());
  EXPECT_EQ((*part.value())["base64Data"], "eHh4");
}

TEST_F(AttachmentsTest, MissingFileFailsTheUserMessageButNotAToolResult) {
  const std::string missing = (workspace / "gone.png").string();
  auto built = build_llm_input_attachments("x", image(missing), "openai", "gpt-4o", folders);
  ASSERT_FALSE(built.ok());
  EXPECT_NE(built.error().find("No such file"), std::string::npos);

  std::vector<Json> context, history;
  Json result{{"data", {{"llmInputAttachments", Json::array({image(missing)})}}}};
  collect_llm_input_attachments(context, history, result, "openai", "", folders);
  ASSERT_EQ(context.size(), 1u);
  EXPECT_EQ(context[0], history[0]);
  EXPECT_EQ(
      context[0]["content"],
      "工具结果包含知识库媒体附件 `shot.png`（image，路径 `" + missing +
          "`），但当前模型 `` 不支持直接接收该图片多模态输入，已降级为普通文字上下文。不要声称已经看过该图片的真实内容；"
          "如果用户的问题必须基于原始图片分析，请明确说明需要切换到支持该媒体类型输入的多模态模型。");
}

TEST_F(AttachmentsTest, ToolResultMediaBecomesPartMessage) {
  const std::string file = make_file(workspace / "k.png", 3);
  Json attachment = image(file);
  attachment["workspaceRelativePath"] = "k.png";
  std::vector<Json> context{Json{{"role", "tool"}}}, history{Json{{"role", "tool"}}};
  collect_llm_input_attachments(context, history, Json{{"llmInputAttachments", Json::array({attachment})}}, "openai",
                                "gpt-4o", folders);
  ASSERT_EQ(context.size(), 2u);
  EXPECT_EQ(
      context[1]["content"],
      "上一个工具结果提供了知识库媒体附件 `shot.png`（image，路径 `k.png`）。请直接分析这个附件的真实内容，并结合已有上下文回答。");
  EXPECT_EQ(context[1]["input_attachment"]["base64Data"], "eHh4");
  EXPECT_EQ(history[1]["content"], "知识库媒体附件：`shot.png`（image，已直接输入给模型，路径 `k.png`）");
}

TEST_F(AttachmentsTest, MessagesOfAPartAndOfNotes) {
  Json part{{"kind", "image"},      {"mimeType", "image/png"}, {"name", "p.png"}, {"deliveryMode", "direct-input"},
            {"base64Data", "aGk="}, {"attachmentId", "att-1"}};
  auto built = build_llm_input_attachments("  hello  ", part, "openai", "gpt-4o", folders);
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(built.value().context_message["input_attachments"],
            Json::array(
                {Json{{"base64Data", "aGk="}, {"kind", "image"}, {"mimeType", "image/png"}, {"name", "p.png"}}}));
  EXPECT_EQ(
      built.value().context_message["content"],
      "hello\n\n本轮图片附件 `p.png` 已作为当前 LLM 的多模态输入直接嵌入。需要理解图片内容时，直接基于已接收的图片分析；"
      "不要查找、调用或声称缺少 `image.analyze`、OCR 或视觉分析工具。如果后续调用 "
      "image.generate/video.generate/media.edit 且任务需要参考这张图，必须把附件引用 `att-1` 显式传入对应 input，例如 "
      "`referenceImages:[\"att-1\"]`。");

  part["suppressPromptReferenceNote"] = true;
  built = build_llm_input_attachments("  hello  ", part, "openai", "gpt-4o", folders);
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(built.value().context_message["content"], "hello");
  EXPECT_EQ(built.value().history_message["content"], "hello");
  EXPECT_TRUE(built.value().context_message.contains("input_attachments"));

  Json video{{"kind", "video"},
             {"name", "v.mp4"},
             {"workspaceRelativePath", "clips/v.mp4"},
             {"deliveryPlan", {{"mode", "media-tool"}}},
             {"multimodalFallbackReason", "x"}};
  built = build_llm_input_attachments("cut", video, "openai", "", folders);
  ASSERT_TRUE(built.ok());
  const std::string content = built.value().context_message["content"];
  EXPECT_TRUE(content.starts_with("cut\n\n可用附件资源：文件名 `v.mp4`，类型 `video`，工具引用 `clips/v.mp4`。"))
      << content;
  EXPECT_NE(content.find("\n\n当前模型 不支持直接接收视频多模态输入"), std::string::npos);
  EXPECT_NE(content.find("处理方式 `media-tool`"), std::string::npos);
  EXPECT_NE(content.find(" 字幕/转录具体调用：`Operate(resource=\"media\", operation=\"transcribe\", "
                         "input={\"sourcePath\":\"clips/v.mp4\",\"format\":\"srt\"})`"),
            std::string::npos);
  EXPECT_TRUE(content.ends_with("。 不要假装已经看过文件内容。"));
  EXPECT_TRUE(built.value().history_message["content"].get<std::string>().starts_with("cut\n\n附件：`v.mp4`（video，"));

  Json bare{{"kind", "image"}, {"multimodalFallbackReason", "x"}, {"attachmentId", "a9"}};
  built = build_llm_input_attachments("", bare, "openai", "gpt-4o", folders);
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(built.value().context_message["content"].get<std::string>().find("不支持"), std::string::npos);

  for (const Json& none : {Json(), Json::array()}) {
    built = build_llm_input_attachments("  ", none, "openai", "gpt-4o", folders);
    ASSERT_TRUE(built.ok());
    EXPECT_EQ(built.value().context_message, (Json{{"content", ""}, {"role", "user"}}));
    EXPECT_EQ(built.value().history_message, built.value().context_message);
  }
}

TEST_F(AttachmentsTest, HeicUnderOpenAiNamesTheModel) {
  Json heic{{"kind", "image"},
            {"mimeType", "image/heic"},
            {"deliveryMode", "direct-input"},
            {"workspaceRelativePath", "a.heic"},
            {"name", "a.heic"}};
  auto built = build_llm_input_attachments("q", heic, "openai", "gpt-4o-mini", folders);
  ASSERT_TRUE(built.ok());
  EXPECT_NE(built.value().context_message["content"].get<std::string>().find(
                "当前模型 `gpt-4o-mini` 不支持直接接收图片多模态输入"),
            std::string::npos);
}

}  // namespace
}  // namespace zarvo
