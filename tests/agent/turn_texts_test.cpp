// The texts and small values the turn loops build: attachment note lines,
// required steps, call actions and trace labels, tool result readers, skill
// activations, reply texts and generated media sections.
#include <gtest/gtest.h>

#include "agent/attachment_notes.h"
#include "agent/generated_media_sections.h"
#include "agent/reply_texts.h"
#include "agent/tool_result_fields.h"
#include "agent/turn_run_state.h"

namespace zarvo {
namespace {

Json parse(const char* text) { return Json::parse(text); }

TEST(AttachmentNotes, NoteLines) {
  const std::string video_path = "media/clip.mp4";
  const std::string video_line =
      "附件：`clip`（video，字幕/SRT/转录的第一次工具调用必须是 `Operate(resource=\"media\", operation=\"transcribe\", "
      "input={\"sourcePath\":\"media/clip.mp4\",\"format\":\"srt\"})`；附件路径已解析，不要先用 "
      "Read/List/Search/bash/shell/cli_runtime/meta.json/目录列表确认文件；只有画面/镜头/视觉分析才调用 "
      "`Operate(resource=\"video\", operation=\"analyze\", "
      "input={\"toolPath\":\"media/clip.mp4\",\"mode\":\"summary\",\"instruction\":\"按用户要求分析视频\"})`；剪辑调用 "
      "`Operate(resource=\"media\", operation=\"edit\", input={\"sourcePath\":\"media/clip.mp4\",\"operations\":[...]})`）";
  struct Case {
    const char* attachment;
    bool direct;
    std::string line;
  };
  const Case cases[] = {
      {R"({"name":"  cat.png ","kind":"IMAGE"})", true, "附件：`cat.png`（image，已直接输入给模型）"},
      {R"({})", false, "附件：`attachment`（binary，需通过工具读取）"},
      {R"({"name":"clip","kind":"video","toolPath":" media/clip.mp4 "})", true,
       "附件：`clip`（video，已直接输入给模型）"},
      {R"({"name":"clip","kind":"video","toolPath":" media/clip.mp4 "})", false, video_line},
      {R"({"name":"clip","kind":"video","workspaceRelativePath":"  "})", false,
       "附件：`clip`（video，需通过工具读取）"},
  };
  for (const Case& c : cases) EXPECT_EQ(attachment_note_line(parse(c.attachment), c.direct), c.line) << c.attachment;
  EXPECT_EQ(attachment_kind(parse(R"({"kind":" ViDeo "})")), "video");
  EXPECT_EQ(attachment_kind(parse(R"({"kind":3})")), "binary");
  EXPECT_EQ(json_name_field(parse(R"({"name":"   "})")), std::nullopt);
}

TEST(TurnRunState, CanonicalCopyAndCallActions) {
  const Json nested = parse(R"({"b":1,"a":{"d":[{"y":1,"x":2}],"c":null}})");
  const Json copy = canonical_json_copy(nested);
  EXPECT_EQ(copy, nested);
  EXPECT_EQ(copy.dump(), R"({"a":{"c":null,"d":[{"x":2,"y":1}]},"b":1})");

  struct Case {
    const char* arguments;
    const char* action;
    const char* label;
  };
  const Case cases[] = {
      {R"({})", "", "Interactive tool call: Read"},
      {R"([1])", "", "Interactive tool call: Read"},
      {R"({"action":"  Manuscripts.Write_Current "})", "manuscriptswritecurrent",
       "Interactive tool call: Read \u00b7 Manuscripts.Write_Current"},
      {R"({"action":"voice.speech"})", "voicespeech", "Interactive tool call: Read \u00b7 voice.speech"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tool_args_action(parse(c.arguments)), c.action) << c.arguments;
    EXPECT_EQ(tool_call_trace_label("Read", parse(c.arguments)), c.label) << c.arguments;
  }

  std::vector<std::pair<std::string, std::string>> pairs;
  push_unique_pair(pairs, "call", "Read");
  push_unique_pair(pairs, "call", "Bash");
  push_unique_pair(pairs, "Call", "Bash");
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"call", "Read"}, {"Call", "Bash"}}));
}

TEST(TurnRunState, PendingRequiredSteps) {
  SessionTaskRequirements save_and_speak;
  save_and_speak.require_save = true;
  save_and_speak.require_voice_speech = true;
  EXPECT_EQ(pending_required_actions(save_and_speak, {.manuscript_saved = true}),
            std::vector<std::string>{"调用 voice.speech 生成音频"});
  SessionTaskRequirements all{std::nullopt, true, true, true, true};
  EXPECT_EQ(pending_required_actions(all, {}),
            (std::vector<std::string>{"读取素材真实文件", "读取 AI 用户档案",
                                      "调用 Write(manuscripts://current) 保存稿件", "调用 voice.speech 生成音频"}));
  EXPECT_TRUE(pending_required_actions({}, {}).empty());
}

TEST(ToolResultFields, Readers) {
  struct Case {
    const char* result;
    std::optional<std::string> body;
    bool saved;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {R"({"data":"content"})", std::nullopt, false, std::nullopt},
      {R"({"data":{"savedBytes":0,"content":" x "}})", "x", true, std::nullopt},
      {R"({"data":{"savedBytes":0,"saved_bytes":5}})", std::nullopt, false, std::nullopt},
      {R"({"data":{"saved_bytes":12}})", std::nullopt, true, std::nullopt},
      {R"({"data":{"savedBytes":1.5,"saved_bytes":3}})", std::nullopt, true, std::nullopt},
      {R"({"data":{"savedBytes":18446744073709551615,"saved_bytes":0}})", std::nullopt, false, std::nullopt},
      {R"({"filePath":"  ","path":"a.md","newPath":"b.md"})", std::nullopt, false, "b.md"},
      {R"({"filePath":"f.md","path":"a.md"})", std::nullopt, false, "f.md"},
      {R"({"result":{"script":{"content":"s"}}})", "s", true, std::nullopt},
      {R"({"body":" ","result":{"markdown":"m"}})", "m", true, std::nullopt},
  };
  for (const Case& c : cases) {
    const Json result = parse(c.result);
    EXPECT_EQ(tool_result_text_body(result), c.body) << c.result;
    EXPECT_EQ(tool_result_has_saved_output(result), c.saved) << c.result;
    EXPECT_EQ(tool_result_file_path(result), c.path) << c.result;
  }
}

TEST(ToolResultFields, WorkflowSkillActivation) {
  const Json result = parse(R"({"data":{"description":" d ","persistedToSession":true,"activationTransition":{
      "continueWithUpdatedContext":true,"activatedSkillNames":[" Alpha ","beta","ALPHA","",3]}}})");
  EXPECT_EQ(workflow_skill_activation("workflow", result),
            (std::vector<ActivatedSkill>{{"Alpha", "d", true}, {"beta", "d", true}}));
  EXPECT_TRUE(workflow_skill_activation("Workflow", result).empty());
  const Json as_text = parse(R"({"activationTransition":{"continueWithUpdatedContext":"true",
      "activatedSkillNames":["a"]}})");
  EXPECT_TRUE(workflow_skill_activation("workflow", as_text).empty());
}

TEST(ReplyTexts, SavedManuscriptAndLinks) {
  EXPECT_EQ(manuscript_saved_reply("notes\\post.md", "\n  \n## Spring walk\nbody"),
            "已完成创作并保存为稿件。\n\n- 标题：Spring walk\n- 稿件：[post](<manuscripts://notes/post.md>)");
  EXPECT_EQ(manuscript_saved_reply("notes/post.md", " \n#\n"),
            "已完成创作并保存为稿件。\n\n- 标题：post\n- 稿件：[post](<manuscripts://notes/post.md>)");
  EXPECT_EQ(markdown_link_target(" a>b "), "<a%3Eb>");
  EXPECT_EQ(join_trimmed_texts("  ", " second "), "second");
  EXPECT_EQ(join_trimmed_texts(" first ", " "), "first");
  EXPECT_EQ(join_trimmed_texts("a", "b"), "a\n\nb");
}

TEST(GeneratedMedia, ExtensionsAndItems) {
  EXPECT_TRUE(path_has_media_extension("clip.MP4.txt", "video"));
  EXPECT_FALSE(path_has_media_extension("clip.MP4.txt", "image"));
  EXPECT_FALSE(path_has_media_extension("a.mp3", "audio"));

  struct Case {
    const char* asset;
    const char* kind;
    std::optional<MediaItem> item;
  };
  const Case cases[] = {
      {R"({"id":"a1","previewUrl":"https://x.test/p.png"})", "image", MediaItem{"a1", "https://x.test/p.png"}},
      {R"({"id":"a2","previewUrl":"/tmp/out/p.png"})", "image", MediaItem{"a2", "file:///tmp/out/p.png"}},
      {R"({"previewUrl":7,"absolutePath":"/tmp/v.mp4"})", "video", MediaItem{"/tmp/v.mp4", "file:///tmp/v.mp4"}},
      {R"({"id":5,"previewUrl":"file:///tmp/p.png"})", "image", MediaItem{"file:///tmp/p.png", "file:///tmp/p.png"}},
      {R"({"previewUrl":"https://x.test/p.png"})", "video", std::nullopt},
      {R"({"absolutePath":"  "})", "image", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(generated_media_item(parse(c.asset), c.kind), c.item) << c.asset;
}

TEST(GeneratedMedia, Sections) {
  const std::vector<MediaItem> two = {{"a", "u1.png"}, {"b", "u2.png"}};
  EXPECT_EQ(append_media_section("  ", kGeneratedImagesHeading, two),
            "## 生成图片\n\n![generated-1](<u1.png>)\n\n![generated-2](<u2.png>)");
  EXPECT_EQ(append_media_section("see ![x](u1.png) ", kGeneratedImagesHeading,
                                 {{"a", "u1.png"}, {"a2", "u1.png"}, {"b", "u2.png"}, {" ", "u3.png"}}),
            "see ![x](u1.png)\n\n## 生成图片\n\n![generated-1](<u2.png>)");
  EXPECT_EQ(append_media_section("see <u1.png>", kGeneratedImagesHeading, {{"a", "u1.png"}}),
            "see <u1.png>\n\n## 生成图片\n\n![generated-1](<u1.png>)");
  EXPECT_TRUE(!reply_lacks_media_link("<img src='v.mp4'>", {"k", "v.mp4"}));
  EXPECT_EQ(append_generated_media_sections(" done \n", {}, {}), "done");
  EXPECT_EQ(append_generated_media_sections("done", {{"i", "i.png"}}, {{"v", "v.mp4"}}),
            "done\n\n## 生成图片\n\n![generated-1](<i.png>)\n\n## 生成视频\n\n![generated-1](<v.mp4>)");
}

}  // namespace
}  // namespace zarvo
