// The editor tool over a scripted manuscripts router, a real workspace with
// real packages, and the real approval registry: the frame (target, lookup,
// removal on video, script gate), direct and follow-up answers, checkpoints,
// the number rules and the user's confirmation of a script.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "agent_host/editor_tool.h"
#include "app_state/approval_access.h"
#include "app_state/workspace.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::ScopedRecordingSink;

constexpr const char* kGateRefusalHead = "脚本尚未确认，暂时不能执行 `";

struct SentCall {
  std::string channel;
  Json payload;
};

class EditorTool : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    ASSERT_TRUE(testing::add_chat_session(*state, "s1", Json{{"associatedFilePath", "article"}}));
    make_package("clip", "article");
    make_package("film", "video");
    options.router = [this](const std::string& channel, Json payload) -> std::optional<Result<Json>> {
      std::lock_guard lock(mutex);
      sent.push_back({channel, payload});
      if (channel == "manuscripts:get-package-script-state") {
        return Result<Json>(Json{{"script", {{"approval", {{"status", script_status}}}}}});
      }
      auto it = answers.find(channel);
      if (it == answers.end()) return std::nullopt;
      return it->second;
    };
  }

  void make_package(const std::string& name, const std::string& kind) {
    auto dir = resolve_manuscript_path(*state, name);
    ASSERT_TRUE(dir.ok()) << dir.error();
    std::filesystem::create_directories(dir.value());
    std::ofstream(dir.value() / "manifest.json") << Json{{"packageKind", kind}}.dump();
  }

  Result<Json> run(Json args, std::optional<std::string> session = std::nullopt) {
    InteractiveToolContext ctx{*state, "chat", std::move(session), std::string("call-1")};
    ToolRouteOutcome route{"editor", std::move(args), std::nullopt, std::nullopt, ""};
    ToolDecoration decoration{"editor", std::nullopt, ""};
    return run_editor_tool(ctx, route, decoration, options);
  }

  std::vector<std::string> channels() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& c : sent) out.push_back(c.channel);
    return out;
  }

  std::vector<Json> checkpoints(ScopedRecordingSink& sink) {
    std::vector<Json> out;
    for (const auto& e : sink->named("runtime:event")) {
      Json event = e.payload();
      if (event["eventType"] == "runtime:checkpoint") out.push_back(event);
    }
    return out;
  }

  static std::string enveloped_message(const Result<Json>& r) {
    Json parsed = Json::parse(r.error(), nullptr, false);
    if (!parsed.is_object()) return "<plain> " + r.error();
    return parsed["error"]["message"].get<std::string>();
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  EditorToolOptions options;
  std::mutex mutex;
  std::vector<SentCall> sent;
  std::map<std::string, Result<Json>> answers;
  std::string script_status = "draft";
};

std::string removal(const std::string& name) {
  return "旧稿件时间线编辑动作 `" + name + "` 已移除。请在 AI 对话中使用可用的视频分析、字幕提取或媒体处理工具。";
}

TEST_F(EditorTool, FrameRefusalsAndTheirForms) {
  struct Case {
    Json args;
    std::string expected;  // plain text, or "env:" + the enveloped message
    std::vector<std::string> channels;
  };
  const std::string outside = "filePath is required for editor tool calls outside a bound session";
  const Case cases[] = {
      {{{"action", "no_such_thing"}}, outside, {}},
      {{{"action", "script_read"}}, outside, {}},
      {{{"action", "track-add"}, {"filePath", "film"}}, removal("track_add"), {}},
      {{{"action", "clips"}, {"filePath", "film"}}, removal("timeline_read"), {}},
      {{{"action", "undo"}, {"filePath", "film"}}, removal("undo"), {}},
      {{{"action", "project_read"}, {"filePath", "film"}}, "env:Video project manuscripts have been removed.", {}},
      {{{"action", "clip_add"}, {"filePath", "clip"}}, "env:Manuscript media clips have been removed.", {}},
      {{{"action", "timeline-read"}, {"filePath", "clip"}}, "env:unsupported editor action: timeline-read", {}},
      {{{"action", "selection-read"}, {"filePath", "clip"}}, "env:unsupported editor action: selection-read", {}},
      {{{"action", "playhead-read"}, {"filePath", "clip"}}, "env:unsupported editor action: playhead-read", {}},
      {{{"action", "clip_split"}, {"filePath", "clip"}},
       std::string(kGateRefusalHead) +
           "clip_split`。请先使用 `script_read` 读取脚本，再用 `script_update` "
           "写入脚本草案，让用户阅读；用户明确确认后，再调用 `script_confirm`，之后才能剪辑或导出。",
       {"manuscripts:get-package-script-state"}},
  };
  for (const Case& c : cases) {
    sent.clear();
    auto r = run(c.args);
    ASSERT_FALSE(r.ok()) << c.args.dump();
    if (c.expected.starts_with("env:")) {
      EXPECT_EQ(enveloped_message(r), c.expected.substr(4)) << c.args.dump();
    } else {
      EXPECT_EQ(r.error(), c.expected) << c.args.dump();
    }
    EXPECT_EQ(channels(), c.channels) << c.args.dump();
  }
}

TEST_F(EditorTool, VideoPackagesStillExportAndEditThroughTheGate) {
  for (const char* action : {"export", "ffmpeg_edit"}) {
    sent.clear();
    auto r = run({{"action", action}, {"filePath", "film"}});
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().starts_with(std::string(kGateRefusalHead) + action)) << r.error();
  }
  // A path outside the manuscripts root is no video package: gate and
  // channel decide.
  script_status = "confirmed";
  answers.emplace("manuscripts:add-package-track", Result<Json>(Json{{"trackId", "t9"}}));
  auto r = run({{"action", "track-add"}, {"filePath", "../../elsewhere"}, {"kind", "audio"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), (Json{{"trackId", "t9"}}));
  EXPECT_EQ(sent.back().payload, (Json{{"filePath", "../../elsewhere"}, {"kind", "audio"}}));
}

TEST_F(EditorTool, DirectAndFollowUpAnswers) {
  script_status = "confirmed";
  // Channels nobody takes: a direct action envelopes the error, a follow-up
  // returns it plain and emits nothing.
  ScopedRecordingSink sink;
  auto direct = run({{"action", "clip_delete"}, {"clipId", "c1"}}, "s1");
  EXPECT_EQ(enveloped_message(direct), "Manuscript channel not handled: manuscripts:delete-package-clip");
  auto follow = run({{"action", "redo"}}, "s1");
  ASSERT_FALSE(follow.ok());
  EXPECT_EQ(follow.error(), "Manuscript channel not handled: manuscripts:redo-editor-project");
  EXPECT_TRUE(checkpoints(sink).empty());

  answers.emplace("manuscripts:get-package-state", Result<Json>(Json{{"tracks", Json::array()}}));
  auto read = run({{"action", "project-read"}}, "s1");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(sent.back().payload, Json("article"));
}

TEST_F(EditorTool, CheckpointsOnlyWithASessionAndAfterSuccess) {
  script_status = "confirmed";
  answers.emplace("manuscripts:undo-editor-project", Result<Json>(Json{{"ok", true}}));
  answers.emplace("manuscripts:update-package-script", Result<Json>(Json{{"saved", true}}));
  answers.emplace("manuscripts:add-editor-project-marker", Result<Json>(Json{{"markerId", "m1"}}));
  answers.emplace("manuscripts:move-package-track", Result<Json>(Json::object()));
  ScopedRecordingSink sink;
  auto r = run({{"action", "undo"}, {"filePath", "clip"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), (Json{{"ok", true}}));
  EXPECT_TRUE(checkpoints(sink).empty());

  struct Case {
    Json args;
    std::string type;
    std::string summary;
    Json payload;
  };
  const Case cases[] = {
      {{{"action", "undo"}}, "editor.timeline_changed", "editor undo", {{"filePath", "article"}}},
      {{{"action", "script_update"}, {"content", "x"}},
       "editor.script_changed",
       "editor script changed",
       {{"filePath", "article"}, {"source", "ai"}}},
      {{{"action", "script-update"}, {"content", "x"}, {"source", "  user "}},
       "editor.script_changed",
       "editor script changed",
       {{"filePath", "article"}, {"source", "user"}}},
      {{{"action", "marker_add"}, {"frame", 12.5}},
       "editor.timeline_changed",
       "editor marker added",
       {{"filePath", "article"}, {"frame", 12.5}}},
      {{{"action", "track_reorder"}, {"trackId", " t1 "}},
       "editor.timeline_changed",
       "editor track reordered",
       {{"filePath", "article"}, {"trackId", "t1"}, {"direction", nullptr}}},
  };
  for (const Case& c : cases) {
    sink->clear();
    auto answer = run(c.args, "s1");
    ASSERT_TRUE(answer.ok()) << answer.error();
    auto events = checkpoints(sink);
    ASSERT_EQ(events.size(), 1u) << c.args.dump();
    EXPECT_EQ(events[0]["sessionId"], "s1");
    EXPECT_EQ(events[0]["taskId"], nullptr);
    EXPECT_EQ(events[0]["payload"]["checkpointType"], c.type);
    EXPECT_EQ(events[0]["payload"]["summary"], c.summary);
    EXPECT_EQ(events[0]["payload"]["payload"], c.payload) << c.args.dump();
  }
  EXPECT_EQ(sent.back().payload, (Json{{"filePath", "article"}, {"trackId", " t1 "}}));
}

TEST_F(EditorTool, ClipInsertAtPlayheadFollowUps) {
  script_status = "confirmed";
  struct Case {
    Json answer;
    std::vector<std::string> types;
    bool selects;
  };
  const Case cases[] = {
      {{{"insertedClipId", "c7"}}, {"editor.timeline_changed", "editor.selection_changed"}, true},
      {{{"insertedClipId", 7}}, {"editor.timeline_changed"}, false},
      {Json::array(), {"editor.timeline_changed"}, false},
  };
  for (const Case& c : cases) {
    answers.insert_or_assign("manuscripts:insert-package-clip-at-playhead", Result<Json>(c.answer));
    sent.clear();
    ScopedRecordingSink sink;
    auto r = run({{"action", "clip-insert-at-playhead"}, {"assetId", "a1"}}, "s1");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), c.answer);
    auto names = channels();
    EXPECT_EQ(names.back() == "manuscripts:update-editor-runtime-state", c.selects) << c.answer.dump();
    if (c.selects) {
      EXPECT_EQ(sent.back().payload, (Json{{"filePath", "article"}, {"sessionId", "s1"}, {"selectedClipId", "c7"}}));
    }
    auto events = checkpoints(sink);
    ASSERT_EQ(events.size(), c.types.size());
    for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i]["payload"]["checkpointType"], c.types[i]);
    EXPECT_EQ(events[0]["payload"]["payload"]["clipId"], c.selects ? "c7" : "");
    EXPECT_EQ(events[0]["payload"]["payload"]["action"], "clip_insert_at_playhead");
  }
}

TEST_F(EditorTool, ViewStateNumbersAndMembers) {
  answers.emplace("manuscripts:update-editor-runtime-state", Result<Json>(Json{{"ok", true}}));
  answers.emplace("manuscripts:get-editor-runtime-state", Result<Json>(Json{{"playheadSeconds", 3}}));
  struct Case {
    Json args;
    Json members;
  };
  const Case cases[] = {
      {{{"action", "playhead_seek"}, {"seconds", -3}}, {{"playheadSeconds", 0.0}}},
      {{{"action", "playhead-seek"}, {"seconds", "12"}}, {{"playheadSeconds", 0.0}}},
      {{{"action", "playhead_seek"}, {"seconds", 4.5}}, {{"playheadSeconds", 4.5}}},
      {{{"action", "timeline_zoom_set"}, {"zoomPercent", 10}}, {{"timelineZoomPercent", 25.0}}},
      {{{"action", "timeline_zoom_set"}, {"zoomPercent", 1000}}, {{"timelineZoomPercent", 400.0}}},
      {{{"action", "timeline-zoom-set"}}, {{"timelineZoomPercent", 100.0}}},
      {{{"action", "timeline_scroll_set"}, {"scrollLeft", 80}, {"maxScrollLeft", 50}},
       {{"viewportScrollLeft", 80.0}, {"viewportMaxScrollLeft", 80.0}}},
      {{{"action", "timeline_scroll_set"}, {"scrollLeft", -5}},
       {{"viewportScrollLeft", 0.0}, {"viewportMaxScrollLeft", 0.0}}},
      {{{"action", "focus_clip"}}, {{"selectedClipId", ""}}},
      {{{"action", "selection_set"}}, {{"selectedClipId", nullptr}}},
      {{{"action", "focus-item"}, {"sceneId", " s2 "}}, {{"selectedClipId", nullptr}, {"selectedSceneId", "s2"}}},
      {{{"action", "panel_open"}, {"activePanel", "assets"}},
       {{"previewTab", nullptr}, {"activePanel", "assets"}, {"drawerPanel", nullptr}}},
  };
  ScopedRecordingSink sink;
  for (const Case& c : cases) {
    Json args = c.args;
    args["filePath"] = "film";  // video packages are steered like any other
    auto r = run(args);
    ASSERT_TRUE(r.ok()) << r.error();
    Json expected = {{"filePath", "film"}, {"sessionId", nullptr}};
    expected.update(c.members);
    EXPECT_EQ(sent.back().channel, "manuscripts:update-editor-runtime-state");
    EXPECT_EQ(sent.back().payload, expected) << c.args.dump();
  }
  EXPECT_TRUE(checkpoints(sink).empty());

  auto seek = run({{"action", "playhead_seek"}, {"seconds", 2}}, "s1");
  ASSERT_TRUE(seek.ok());
  auto events = checkpoints(sink);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"]["payload"], (Json{{"filePath", "article"}, {"seconds", 2.0}}));

  auto read = run({{"action", "playhead_read"}, {"filePath", "film"}});
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(sent.back().payload, (Json{{"filePath", "film"}}));
}

// Resolves the first approval that shows up, as the chat view would.
std::thread answer_as_front_end(AppState& state, bool confirmed, std::promise<RuntimeApprovalRecord>& seen) {
  return std::thread([&state, confirmed, &seen] {
    while (true) {
      auto snapshot = runtime_approval_snapshot(state);
      if (snapshot.ok() && !snapshot.value().pending.empty()) {
        RuntimeApprovalRecord record = snapshot.value().pending.front();
        seen.set_value(record);
        (void)resolve_runtime_approval(state, record.approval_id, confirmed);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}

TEST_F(EditorTool, ScriptConfirmWaitsForTheUser) {
  answers.emplace("manuscripts:confirm-package-script", Result<Json>(Json{{"confirmed", true}}));
  options.confirm_poll = std::chrono::milliseconds(5);
  for (bool user_says_yes : {false, true}) {
    sent.clear();
    ScopedRecordingSink sink;
    std::promise<RuntimeApprovalRecord> seen;
    std::thread front_end = answer_as_front_end(*state, user_says_yes, seen);
    auto r = run({{"action", "script-confirm"}}, "s1");
    front_end.join();
    RuntimeApprovalRecord asked = seen.get_future().get();
    EXPECT_EQ(asked.session_id, std::optional<std::string>("s1"));
    EXPECT_EQ(asked.call_id, std::optional<std::string>("call-1"));
    EXPECT_EQ(asked.source_kind, "tool-confirmation");
    if (!user_says_yes) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), "The user did not confirm the script of article; it stays unconfirmed.");
      EXPECT_TRUE(channels().empty());
      EXPECT_TRUE(checkpoints(sink).empty());
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(channels(), std::vector<std::string>{"manuscripts:confirm-package-script"});
    auto events = checkpoints(sink);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["payload"]["checkpointType"], "editor.script_confirmed");
  }
}

TEST_F(EditorTool, UnansweredScriptConfirmIsWithdrawn) {
  options.confirm_poll = std::chrono::milliseconds(1);
  options.confirm_limit = std::chrono::milliseconds(20);
  auto r = run({{"action", "script_confirm"}, {"filePath", "clip"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The user did not confirm the script of clip; it stays unconfirmed.");
  auto snapshot = runtime_approval_snapshot(*state);
  ASSERT_TRUE(snapshot.ok());
  EXPECT_TRUE(snapshot.value().pending.empty());
  EXPECT_TRUE(channels().empty());
}

}  // namespace
}  // namespace zarvo
