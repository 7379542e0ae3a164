// The Operate, workflow and resource forms: each case is the legacy
// arguments and the whole canonical input they become.
#include <gtest/gtest.h>

#include "tools/compat/legacy_forms.h"

namespace zarvo {
namespace {

Json J(const char* text) { return Json::parse(text); }

struct FormCase {
  const char* arguments;
  const char* input;  // the expected canonical input
};

void expect_forms(TranslatedToolCall (*translate)(const Json&), const char* tool,
                  std::initializer_list<FormCase> cases) {
  for (const FormCase& c : cases) {
    auto call = translate(J(c.arguments));
    EXPECT_EQ(call.tool, tool) << c.arguments;
    EXPECT_EQ(call.input, J(c.input)) << c.arguments << "\n got " << call.input.dump();
  }
}

TEST(OperateForm, KnowledgeAttachIsTheResourceToolsAction) {
  expect_forms(translate_operate_form, "resource",
               {
                   {R"({"resource":"Knowledge","operation":"attach","input":{"path":"a.png","sourceId":"s"}})",
                    R"({"action":"knowledge.attach","scope":"knowledge","path":"a.png","sourceId":"s"})"},
               });
}

TEST(OperateForm, TableRows) {
  expect_forms(
      translate_operate_form, "workflow",
      {
          {R"({"resource":" Manuscripts ","operation":"UPDATE","input":{"content":"x"}})",
           R"({"action":"manuscripts.writeCurrent","payload":{"content":"x"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"manuscript.update","translatedAction":"manuscripts.writeCurrent"}})"},
          {R"({"resource":"manuscripts","operation":"get","input":{"path":"current"}})",
           R"({"action":"manuscripts.readCurrent","payload":{"path":"current"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"manuscript.get","translatedAction":"manuscripts.readCurrent"}})"},
          {R"({"resource":"manuscripts","operation":"get","input":{"path":"Current"}})",
           R"({"action":"manuscripts.read","payload":{"path":"Current"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"manuscript.get","translatedAction":"manuscripts.read"}})"},
          {R"({"resource":"manuscripts","operation":"get","input":{"path":" current "}})",
           R"({"action":"manuscripts.read","payload":{"path":" current "},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"manuscript.get","translatedAction":"manuscripts.read"}})"},
          {R"({"resource":"manuscripts","operation":"get"})",
           R"({"action":"manuscripts.read","payload":{},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"manuscript.get","translatedAction":"manuscripts.read"}})"},
          {R"({"resource":"manuscripts","operation":"get","id":"current"})",
           R"({"action":"manuscripts.readCurrent","payload":{"path":"current"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"manuscript.get","translatedAction":"manuscripts.readCurrent"}})"},
          {R"({"resource":"manuscripts","operation":"get","id":"current","input":{"path":"a.md"}})",
           R"({"action":"manuscripts.read","payload":{"path":"a.md"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"manuscript.get","translatedAction":"manuscripts.read"}})"},
          {R"({"resource":"profile","operation":"list","input":{"docType":"soul"}})",
           R"({"action":"torvane.profile.read","payload":{"docType":"soul"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"profile.get","translatedAction":"torvane.profile.read"}})"},
          {R"({"resource":"profile","operation":"list"})",
           R"({"action":"torvane.profile.bundle","payload":{},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"profile.list","translatedAction":"torvane.profile.bundle"}})"},
          {R"({"resource":"torvane-profiles","operation":"read","id":"agent"})",
           R"({"action":"torvane.profile.read","payload":{"docType":"agent"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"profile.get","translatedAction":"torvane.profile.read"}})"},
          {R"({"resource":"profile","operation":"get","input":{"docType":"soul","id":"x"}})",
           R"({"action":"torvane.profile.read","payload":{"docType":"soul"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"profile.get","translatedAction":"torvane.profile.read"}})"},
          {R"({"resource":"memory","operation":"list","id":"top","input":{"id":"inner"}})",
           R"({"action":"memory.list","payload":{"id":"inner"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"memory.list","translatedAction":"memory.list"}})"},
          {R"({"resource":"memory","operation":"list","id":null})",
           R"({"action":"memory.list","payload":{"id":null},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"memory.list","translatedAction":"memory.list"}})"},
          {R"({"resource":"jobs","operation":"status","input":{"id":"j","jobId":"k"}})",
           R"({"action":"generation.job.get","payload":{"jobId":"k"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"generation.job.get","translatedAction":"generation.job.get"}})"},
          {R"({"resource":"job","operation":"get","input":{"id":"j"}})",
           R"({"action":"generation.job.get","payload":{"jobId":"j"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"generation.job.get","translatedAction":"generation.job.get"}})"},
          {R"({"resource":"web","operation":"read","input":{"id":"https://a"}})",
           R"({"action":"web.fetch","payload":{"url":"https://a"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"web.fetch","translatedAction":"web.fetch"}})"},
          {R"({"resource":"web","operation":"read","input":{"id":"x","url":"u"}})",
           R"({"action":"web.fetch","payload":{"url":"u"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"web.fetch","translatedAction":"web.fetch"}})"},
          {R"({"resource":"skills","operation":"confirm","id":"s"})",
           R"({"action":"skills.invoke","payload":{"id":"s","name":"s"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"skill.invoke","translatedAction":"skills.invoke"}})"},
          {R"({"resource":"skill","operation":"run","id":7})",
           R"({"action":"skills.invoke","payload":{"id":7},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"skill.invoke","translatedAction":"skills.invoke"}})"},
          {R"({"resource":"video","operation":"generate","input":{"videoPath":"v","mode":"summary"}})",
           R"({"action":"video.analyze","payload":{"videoPath":"v","mode":"summary"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"video.analyze","translatedAction":"video.analyze"}})"},
          {R"({"resource":"video","operation":"generate","input":{"videoPath":"v","mode":"summary","prompt":"p"}})",
           R"({"action":"video.generate","payload":{"videoPath":"v","mode":"summary","prompt":"p"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"video.generate","translatedAction":"video.generate"}})"},
          {R"({"resource":"video","operation":"run","input":{"path":"a","instruction":null}})",
           R"({"action":"video.analyze","payload":{"path":"a","instruction":null},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"video.analyze","translatedAction":"video.analyze"}})"},
          {R"({"resource":"voice","operation":"tts","input":{"text":"hi","voice_ref":"r"}})",
           R"({"action":"voice.speech","payload":{"input":"hi","voiceId":"r","waitForCompletion":true},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"voice.speech","translatedAction":"voice.speech"}})"},
          {R"({"resource":"voice","operation":"tts","input":"hi"})",
           R"({"action":"voice.speech","payload":{"waitForCompletion":true},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"voice.speech","translatedAction":"voice.speech"}})"},
          {R"({"resource":"runtime","operation":"cancel","payload":{"taskId":"t"}})",
           R"({"action":"runtime.tasks.cancel","payload":{},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"runtime.cancel","translatedAction":"runtime.tasks.cancel"}})"},
      });
}

TEST(OperateForm, CliRuntimeRows) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"operation":"get","input":{"executionId":"cli-exec-1"}})", "cli_runtime.execution.get"},
      {R"({"operation":"poll","input":{"executionId":"cli-exec"}})", "cli_runtime.inspect"},
      {R"({"operation":"snapshot","input":{"executionId":"CLI-EXEC-1"}})", "cli_runtime.inspect"},
      {R"({"operation":"get","input":{"executionId":5,"id":"cli-exec-1"}})", "cli_runtime.inspect"},
      {R"({"operation":"get","input":{"id":"cli-exec-1"}})", "cli_runtime.execution.get"},
      {R"({"operation":"verify","input":{"executionId":null}})", "cli_runtime.verify"},
      {R"({"operation":"verify","input":{"id":"x"}})", "cli_runtime.diagnose"},
      {R"({"operation":"list"})", "cli_runtime.environment.list"},
  };
  for (const auto& [arguments, action] : cases) {
    Json args = J(arguments);
    args["resource"] = "cli_runtime";
    EXPECT_EQ(translate_operate_form(args).input["action"], action) << arguments;
  }
}

TEST(OperateForm, ExplicitCliRuntimeAction) {
  expect_forms(
      translate_operate_form, "workflow",
      {
          {R"({"resource":"cli_runtime","operation":"whatever","input":{"action":" cli_runtime.install ","name":"n"}})",
           R"({"action":"cli_runtime.install","payload":{"name":"n"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"cli_runtime.whatever","translatedAction":"cli_runtime.install"}})"},
          {R"({"resource":"cli_runtime","action":"cli_runtime.detect"})",
           R"({"action":"cli_runtime.detect","payload":{},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"cli_runtime.","translatedAction":"cli_runtime.detect"}})"},
          // A non-text action in the input hides the top-level one.
          {R"({"resource":"cli_runtime","operation":"install","action":"cli_runtime.detect","input":{"action":5}})",
           R"({"action":"cli_runtime.install","payload":{"action":5},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"cli_runtime.install","translatedAction":"cli_runtime.install"}})"},
          // Other resources ignore an explicit action and keep it in the payload.
          {R"({"resource":"memory","operation":"list","input":{"action":"cli_runtime.install"}})",
           R"({"action":"memory.list","payload":{"action":"cli_runtime.install"},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"memory.list","translatedAction":"memory.list"}})"},
      });
}

TEST(OperateForm, UnknownPairsAskForHelp) {
  expect_forms(translate_operate_form, "workflow",
               {
                   {R"({"resource":"memory","operation":"add","input":{"a":1}})",
                    R"({"command":"help","payload":{"resource":"memory","operation":"add","input":{"a":1}},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"unknown"}})"},
                   {R"({"resource":" Runtime ","operation":"Query"})",
                    R"({"command":"help","payload":{"resource":"runtime","operation":"query","input":{}},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"unknown"}})"},
                   {R"({"resource":"session_resource","operation":"list"})",
                    R"({"command":"help","payload":{"resource":"session_resource","operation":"list","input":{}},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"unknown"}})"},
                   {R"("not an object")",
                    R"({"command":"help","payload":{"resource":"","operation":"","input":{}},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"unknown"}})"},
               });
}

TEST(FormPayloads, SpeechPayloads) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"input":{"voice_ref":"s","id":"i"}})", R"({"voiceId":"s","waitForCompletion":true})"},
      {R"({"voice_id":"v","voiceRef":"r"})", R"({"voice_id":"v","voiceRef":"r","waitForCompletion":true})"},
      {R"({"script":"s","text":"t"})", R"({"input":"t","script":"s","waitForCompletion":true})"},
      {R"({"input":{"voiceId":"v"},"voice_id":"w"})", R"({"voice_id":"w","waitForCompletion":true})"},
      {R"({"input":{"script":"a","text":"b"}})", R"({"input":"b","waitForCompletion":true})"},
      {R"({"input":null,"text":"t"})", R"({"input":null,"text":"t","waitForCompletion":true})"},
      {R"({"voice":"a","id":"b","waitForCompletion":"no"})", R"({"voiceId":"a","id":"b","waitForCompletion":"no"})"},
      {R"([1,2])", R"({"waitForCompletion":true})"},
  };
  for (const auto& [payload, expected] : cases) EXPECT_EQ(normalize_speech_payload(J(payload)), J(expected)) << payload;
}

TEST(FormPayloads, VideoAnalysisRequests) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"mode":"summary"})", false},
      {R"({"videoPath":" ","mode":"summary"})", false},
      {R"({"videoPath":"a","mode":"other"})", false},
      {R"({"toolPath":" ","path":"a","mode":" TALKING_HEAD_CUT "})", true},
      {R"({"attachmentId":"a","instruction":null})", true},
      {R"({"path":"a","mode":"summary","prompt":"  "})", true},
      {R"({"path":"a","mode":"summary","prompt":5})", true},
      {R"({"path":"a","mode":"summary","prompt":"go"})", false},
      {R"({"path":7,"mode":"summary"})", false},
      {R"("summary")", false},
  };
  for (const auto& [payload, expected] : cases) EXPECT_EQ(is_video_analysis_request(J(payload)), expected) << payload;
}

TEST(FormPayloads, EditorActions) {
  const std::pair<const char*, const char*> cases[] = {
      {" clip-add ", "clip_add"},
      {"clip-insert-at-playhead", "clip_insert_at_playhead"},
      {"timeline-scroll-read", "timeline_scroll_read"},
      {"Clip-Add", "Clip-Add"},
      {"clip-remove", "clip-remove"},
      {"clip_add", "clip_add"},
      {" memory.add ", "memory.add"},
  };
  for (const auto& [action, expected] : cases) EXPECT_EQ(normalize_editor_action(action), expected) << action;
}

TEST(WorkflowForm, Actions) {
  expect_forms(
      translate_workflow_form, "workflow",
      {
          {R"({"action":" clip-add "})",
           R"({"action":"clip_add","__compat":{"legacyToolName":"workflow","translatedAction":"clip_add"}})"},
          {R"({"action":" memory.add ","__compat":{"k":1}})", R"({"action":"memory.add","__compat":{"k":1}})"},
          {R"({"action":"","command":"memory list"})", R"({"action":"","command":"memory list"})"},
          {R"({"action":"clip-add","__compat":{"k":1},"payload":7})",
           R"({"action":"clip_add","payload":7,"__compat":{"legacyToolName":"workflow","translatedAction":"clip_add"}})"},
          {R"({"command":"  ","payload":{"a":1},"__compat":{"old":1}})",
           R"({"command":"  ","payload":{"a":1},"__compat":{"legacyToolName":"workflow"}})"},
          {R"({"action":5})", R"({"action":5,"__compat":{"legacyToolName":"workflow"}})"},
          {R"([1])", R"({})"},
      });
}

TEST(WorkflowForm, CommandLines) {
  expect_forms(translate_workflow_form, "workflow",
               {
                   {R"({"command":"memory add hello   world \"a b\"","extra":1})",
                    R"({"action":"memory.add","payload":{"content":"hello world a b"},
           "__compat":{"legacyToolName":"workflow","legacyCommand":"memory add hello   world \"a b\"","translatedAction":"memory.add"}})"},
                   {R"({"command":"memory add a #b c"})",
                    R"({"action":"memory.add","payload":{"content":"a"},
           "__compat":{"legacyToolName":"workflow","legacyCommand":"memory add a #b c","translatedAction":"memory.add"}})"},
                   {R"({"command":"memory add \"open quote","payload":{}})",
                    R"({"action":"memory.add","payload":{"content":"\"open quote"},
           "__compat":{"legacyToolName":"workflow","legacyCommand":"memory add \"open quote","translatedAction":"memory.add"}})"},
                   {R"({"command":"memory add x","payload":{"content":null}})",
                    R"({"action":"memory.add","payload":{"content":null},
           "__compat":{"legacyToolName":"workflow","legacyCommand":"memory add x","translatedAction":"memory.add"}})"},
                   {R"({"command":"assets search --query cats","payload":{"query":"dogs"}})",
                    R"({"action":"assets.search","payload":{"query":"cats"},
           "__compat":{"legacyToolName":"workflow","legacyCommand":"assets search --query cats","translatedAction":"assets.search"}})"},
                   {R"({"command":"torvane profile-read --doc-type Soul.md"})",
                    R"({"action":"torvane.profile.read","payload":{"docType":"soul"},
           "__compat":{"legacyToolName":"workflow","legacyCommand":"torvane profile-read --doc-type Soul.md","translatedAction":"torvane.profile.read"}})"},
                   {R"({"command":"torvane profile-read --doc-type=creator"})",
                    R"({"action":"torvane.profile.read","payload":{"docType":"brand_profile"},
           "__compat":{"legacyToolName":"workflow","legacyCommand":"torvane profile-read --doc-type=creator","translatedAction":"torvane.profile.read"}})"},
                   {R"({"command":"memory search --query","payload":{"query":"q"}})",
                    R"({"action":"memory.search","payload":{"query":"q"},
           "__compat":{"legacyToolName":"workflow","legacyCommand":"memory search --query","translatedAction":"memory.search"}})"},
                   {R"({"command":"memory search -q=first --query second"})",
                    R"({"action":"memory.search","payload":{"query":"first"},
           "__compat":{"legacyToolName":"workflow","legacyCommand":"memory search -q=first --query second","translatedAction":"memory.search"}})"},
                   {R"({"command":"runtime tasks cancel"})",
                    R"({"action":"runtime.tasks.cancel","payload":{},
           "__compat":{"legacyToolName":"workflow","legacyCommand":"runtime tasks cancel","translatedAction":"runtime.tasks.cancel"}})"},
                   {R"({"command":"manuscripts create-project --title T --kind=novel"})",
                    R"({"action":"manuscripts.createProject","payload":{"title":"T","kind":"novel"},
           "__compat":{"legacyToolName":"workflow","legacyCommand":"manuscripts create-project --title T --kind=novel","translatedAction":"manuscripts.createProject"}})"},
               });
}

TEST(WorkflowForm, UnknownCommandLinesGoOnTrimmed) {
  for (const char* command :
       {"MEMORY LIST", "runtime task list", "runtime tasks", "video-analysis generate", "spaces list"}) {
    const std::string padded = std::string("  ") + command + " ";
    auto call = translate_workflow_form(Json{{"command", padded}, {"payload", {{"a", 1}}}});
    EXPECT_EQ(call.input, (Json{{"command", command},
                                {"payload", {{"a", 1}}},
                                {"__compat", {{"legacyToolName", "workflow"}, {"legacyCommand", command}}}}))
        << command;
  }
}

TEST(ResourceForm, Actions) {
  expect_forms(translate_resource_form, "resource",
               {
                   {R"({"action":"list","scope":" Knowledge "})",
                    R"({"action":"knowledge.list","scope":" Knowledge ",
           "__compat":{"legacyToolName":"resource","legacyCommand":"list","translatedAction":"knowledge.list"}})"},
                   {R"({"action":"read","scope":"library","path":"a"})",
                    R"({"action":"workspace.read","path":"a",
           "__compat":{"legacyToolName":"resource","legacyCommand":"read","translatedAction":"workspace.read"}})"},
                   {R"({"action":"knowledge.search","scope":"other"})",
                    R"({"action":"knowledge.search","scope":"knowledge"})"},
                   {R"({"action":"workspace.list","scope":""})", R"({"action":"workspace.list","scope":""})"},
                   {R"({"action":"list","scope":5})",
                    R"({"action":"workspace.list","scope":5,
           "__compat":{"legacyToolName":"resource","legacyCommand":"list","translatedAction":"workspace.list"}})"},
                   {R"({"action":"workspace-mkdir","path":"d"})",
                    R"({"action":"workspace.createDirectory","path":"d",
           "__compat":{"legacyToolName":"resource","legacyCommand":"workspace-mkdir","translatedAction":"workspace.createDirectory"}})"},
                   {R"({"action":"knowledge_search","__compat":{"old":1}})",
                    R"({"action":"knowledge.search",
           "__compat":{"legacyToolName":"resource","legacyCommand":"knowledge_search","translatedAction":"knowledge.search"}})"},
                   {R"({"action":"createDirectory","__compat":{"old":1}})",
                    R"({"action":"createDirectory","__compat":{"old":1}})"},
                   {R"({"action":"LIST"})", R"({"action":"LIST"})"},
                   {R"({"action":"  "})", R"({"action":"  "})"},
                   {R"({"action":" write ","payload":{"path":"p","content":"c"}})",
                    R"({"action":"workspace.write","path":"p","content":"c","payload":{"path":"p","content":"c"},
           "__compat":{"legacyToolName":"resource","legacyCommand":"write","translatedAction":"workspace.write"}})"},
                   {R"({"payload":{"action":"mkdir"}})",
                    R"({"action":"workspace.createDirectory","payload":{"action":"mkdir"},
           "__compat":{"legacyToolName":"resource","legacyCommand":"mkdir","translatedAction":"workspace.createDirectory"}})"},
                   {R"({"action":7})", R"({"action":7})"},
                   {R"("x")", R"({})"},
               });
}

}  // namespace
}  // namespace zarvo
