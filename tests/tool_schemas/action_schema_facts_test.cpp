// Facts about the action schemas taken from their edge cases: values at JSON
// pointers (bounds, enums, required lists, texts, absent keys), serialised key
// orders, and rules every schema keeps (no "default", no empty "required",
// fresh values).
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json_write.h"
#include "tools/catalog/action_catalog.h"
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_builders.h"

namespace zarvo {
namespace {

using Builder = std::function<Json()>;

struct NamedSchema {
  const char* name;
  Builder build;
};

// An action's schema taken through its row of the action tables, so the
// wiring of the rows is checked along with the schema.
Builder input_of(const char* action) {
  return [action] {
    const ActionDescriptor* row = find_catalog_action(action);
    EXPECT_NE(row, nullptr) << action;
    return row ? row->input_schema() : Json();
  };
}
Builder result_of(const char* action) {
  return [action] {
    const ActionDescriptor* row = find_catalog_action(action);
    EXPECT_NE(row, nullptr) << action;
    return row ? row->result_schema() : Json();
  };
}

Json operate_aspect_ratio_empty() { return aspect_ratio_schema(""); }
Json execution_mode_empty() { return cli_execution_mode_schema(""); }

// Every builder of the catalog's action schemas, by the action or piece it
// describes.
const std::vector<NamedSchema>& all_schemas() {
  static const std::vector<NamedSchema> schemas = {
      {"Operate.input", operate_input_schema},
      {"aspect_ratio(empty)", operate_aspect_ratio_empty},
      {"voice.clone", input_of("voice.clone")},
      {"voice.bindAsset", input_of("voice.bindAsset")},
      {"voice.speech", input_of("voice.speech")},
      {"voice.get", input_of("voice.get")},
      {"voice.result", result_of("voice.list")},
      {"image.generate", input_of("image.generate")},
      {"video.generate", input_of("video.generate")},
      {"video.analyze", input_of("video.analyze")},
      {"media.edit", input_of("media.edit")},
      {"media.transcribe", input_of("media.transcribe")},
      {"generation.job.list", input_of("generation.job.list")},
      {"generation.job.get", input_of("generation.job.get")},
      {"memory.search", input_of("memory.search")},
      {"memory.recall", input_of("memory.recall")},
      {"memory.add", input_of("memory.add")},
      {"memory.update", input_of("memory.update")},
      {"memory.archive", input_of("memory.archive")},
      {"memory.result", result_of("memory.list")},
      {"assets.search", input_of("assets.search")},
      {"assets.get", input_of("assets.get")},
      {"assets.create", input_of("assets.create")},
      {"assets.update", input_of("assets.update")},
      {"assets.categories.create", input_of("assets.categories.create")},
      {"assets.result", result_of("assets.get")},
      {"key_value_list", key_value_list_schema},
      {"reference_images", reference_images_input_schema},
      {"voice_sample", voice_sample_input_schema},
      {"skills.invoke", input_of("skills.invoke")},
      {"skills.installFromRepo", input_of("skills.installFromRepo")},
      {"skills.uninstall", input_of("skills.uninstall")},
      {"runtime.query", input_of("runtime.query")},
      {"runtime.tasks.create", input_of("runtime.tasks.create")},
      {"session.resources.list", input_of("session.resources.list")},
      {"session.resources.get", input_of("session.resources.get")},
      {"approval.request", input_of("approval.request")},
      {"manuscripts.createProject", input_of("manuscripts.createProject")},
      {"manuscripts.writeCurrent", input_of("manuscripts.writeCurrent")},
      {"manuscripts.result", result_of("manuscripts.list")},
      {"workspace.list", input_of("workspace.list")},
      {"workspace.read", input_of("workspace.read")},
      {"workspace.createDirectory", input_of("workspace.createDirectory")},
      {"workspace.write", input_of("workspace.write")},
      {"workspace.search", input_of("workspace.search")},
      {"knowledge.list", input_of("knowledge.list")},
      {"knowledge.read", input_of("knowledge.read")},
      {"knowledge.search", input_of("knowledge.search")},
      {"cli_execution_mode(empty)", execution_mode_empty},
      {"cli_runtime.detect", input_of("cli_runtime.detect")},
      {"cli_runtime.discover", input_of("cli_runtime.discover")},
      {"cli_runtime.inspect", input_of("cli_runtime.inspect")},
      {"cli_runtime.diagnose", input_of("cli_runtime.diagnose")},
      {"cli_runtime.environment.create", input_of("cli_runtime.environment.create")},
      {"cli_runtime.install", input_of("cli_runtime.install")},
      {"cli_runtime.execute", input_of("cli_runtime.execute")},
      {"cli_runtime.execution.get", input_of("cli_runtime.execution.get")},
      {"cli_runtime.verify", input_of("cli_runtime.verify")},
      {"cli_runtime.escalation.approve", input_of("cli_runtime.escalation.approve")},
      {"cli_runtime.escalation.deny", input_of("cli_runtime.escalation.deny")},
      {"mcp.add", input_of("mcp.add")},
      {"mcp.save", input_of("mcp.save")},
      {"mcp.call", input_of("mcp.call")},
      {"mcp.get", input_of("mcp.get")},
      {"torvane.profile.read", input_of("torvane.profile.read")},
      {"torvane.profile.update", input_of("torvane.profile.update")},
      {"torvane.profile.result", result_of("torvane.profile.bundle")},
      {"torvane.runner.start", input_of("torvane.runner.start")},
      {"torvane.task.preview", input_of("torvane.task.preview")},
      {"torvane.task.create", input_of("torvane.task.create")},
      {"torvane.task.confirm", input_of("torvane.task.confirm")},
      {"torvane.task.update", input_of("torvane.task.update")},
      {"torvane.task.cancel", input_of("torvane.task.cancel")},
      {"torvane.task.list", input_of("torvane.task.list")},
  };
  return schemas;
}

Json schema_named(std::string_view name) {
  for (const auto& schema : all_schemas())
    if (schema.name == name) return schema.build();
  ADD_FAILURE() << "no schema named " << name;
  return Json();
}

constexpr const char* kAbsent = "<absent>";

// (schema, JSON pointer, the value there written compact by our writer, or
// kAbsent).
struct Fact {
  const char* schema;
  const char* pointer;
  const char* expected;
};

const Fact kFacts[] = {
    // Operate input.
    {"Operate.input", "/additionalProperties", "true"},
    {"Operate.input", "/required", kAbsent},
    {"Operate.input", "/properties/segments/items/required", R"(["input"])"},
    {"Operate.input", "/properties/segments/items/additionalProperties", "true"},
    {"Operate.input", "/properties/segments/maxItems", "50"},
    {"Operate.input", "/properties/imagePlanItems/items",
     R"({"additionalProperties":false,"properties":{"compiledPrompt":{"type":"string"},"copy":{"type":"string"},)"
     R"("prompt":{"type":"string"},"title":{"type":"string"}},"type":"object"})"},
    {"Operate.input", "/properties/imagePlanItems/maxItems", "6"},
    {"Operate.input", "/properties/imagePlanItems/description", kAbsent},
    {"Operate.input", "/properties/speed/minimum", "0.5"},
    {"Operate.input", "/properties/speed/maximum", "2.0"},
    {"Operate.input", "/properties/segments/items/properties/speed",
     R"({"maximum":2.0,"minimum":0.5,"type":"number"})"},
    {"Operate.input", "/properties/segments/items/properties/pauseAfterSeconds",
     R"({"description":"Silent gap inserted after this segment during final merge.","maximum":10,"minimum":0,)"
     R"("type":"number"})"},
    {"Operate.input", "/properties/segments/items/properties/input", R"({"type":"string"})"},
    {"Operate.input", "/properties/segments/items/properties/voice_setting",
     R"({"additionalProperties":true,"type":"object"})"},
    {"Operate.input", "/properties/pitch/minimum", "-12"},
    {"Operate.input", "/properties/count",
     R"({"description":"Number of images or generated items.","maximum":6,)"
     R"("minimum":1,"type":"integer"})"},
    {"Operate.input", "/properties/emotion/enum",
     R"(["happy","sad","angry","fearful","disgusted","surprised","calm","fluent","whipser","whisper"])"},
    {"Operate.input", "/properties/segments/items/properties/emotion/enum",
     R"(["happy","sad","angry","fearful","disgusted","surprised","calm","fluent","whipser","whisper"])"},
    {"Operate.input", "/properties/ratio",
     R"({"description":"Alias for aspectRatio; prefer aspectRatio in new calls.","enum":["1:1","3:4","4:3","9:16",)"
     R"("16:9"],"type":"string"})"},
    {"Operate.input", "/properties/referenceImages/maxItems", "5"},
    {"Operate.input", "/properties/pitch/description",
     R"("Optional MiniMax TTS pitch. 0 is neutral only for MiniMax. Do not use this for CosyVoice; set CosyVoice pitch )"
     R"(inside SSML <speak pitch=\"1\"> where neutral is 1.")"},
    {"aspect_ratio(empty)", "", R"({"description":"","enum":["1:1","3:4","4:3","9:16","16:9"],"type":"string"})"},
    // Memory, asset and manuscript schemas.
    {"memory.add", "/description", kAbsent},
    {"memory.add", "/required", R"(["content"])"},
    {"memory.add", "/properties/confidence", R"({"maximum":1.0,"minimum":0.0,"type":"number"})"},
    {"memory.add", "/properties/tags", R"({"items":{"type":"string"},"type":"array"})"},
    {"memory.add", "/properties/source", R"({"additionalProperties":true,"type":"object"})"},
    {"memory.result", "/properties/data",
     R"({"additionalProperties":true,"properties":{"count":{"minimum":0,"type":"integer"},"item":{"type":"object"},)"
     R"("items":{"items":{"type":"object"},"type":"array"}},"type":"object"})"},
    {"memory.result", "/required", R"(["ok","action"])"},
    {"manuscripts.result", "/properties/data/properties/savedBytes", R"({"minimum":0,"type":"integer"})"},
    {"assets.get", "",
     R"({"additionalProperties":false,"properties":{"id":{"description":"Asset id.","type":"string"}},)"
     R"("required":["id"],"type":"object"})"},
    // MCP inputs.
    {"mcp.add", "/required", R"(["name"])"},
    {"mcp.add", "/properties/transport",
     R"({"description":"Optional transport override: stdio, streamable-http, or sse.","type":"string"})"},
    {"mcp.add", "/properties/env",
     R"({"additionalProperties":{"type":"string"},"description":"Environment variables passed to a stdio MCP )"
     R"(command.","type":"object"})"},
    {"mcp.add", "/properties/args/items", R"({"type":"string"})"},
    {"mcp.save", "/required", kAbsent},
    {"mcp.save", "/properties/servers/items", R"({"additionalProperties":true,"type":"object"})"},
    {"mcp.call", "/description", kAbsent},
    {"mcp.call", "/required", R"(["method"])"},
    {"mcp.call", "/properties/params", R"({"additionalProperties":true,"type":"object"})"},
    {"mcp.get", "/required", kAbsent},
    {"mcp.get", "/properties/server",
     R"({"additionalProperties":true,"description":"Inline MCP server record when it is not saved yet.",)"
     R"("type":"object"})"},
    // Reference media pieces.
    {"reference_images", "/maxItems", "5"},
    {"reference_images", "/items/required", kAbsent},
    {"key_value_list", "/items/required", R"(["key","value"])"},
    {"key_value_list", "/items/properties/key", R"({"type":"string"})"},
    {"voice_sample", "/properties/scriptText", R"({"type":"string"})"},
    {"voice_sample", "/properties/voice",
     R"({"additionalProperties":true,"description":"Optional existing voice binding metadata.","type":"object"})"},
    // Voice.
    {"voice.clone", "/required", kAbsent},
    {"voice.clone", "/additionalProperties", "false"},
    {"voice.get", "",
     R"({"additionalProperties":false,"properties":{"voiceId":{"description":"Platform voice id.","type":"string"}},)"
     R"("required":["voiceId"],"type":"object"})"},
    {"voice.result", "/properties/data",
     R"({"additionalProperties":true,"properties":{"asset":{"type":"object"},"jobId":{"type":"string"},)"
     R"("relativePath":{"type":"string"},"status":{"type":"string"},"voice":{"type":"object"},"voiceId":)"
     R"({"type":"string"},"voices":{"items":{"type":"object"},"type":"array"}},"type":"object"})"},
    {"voice.speech", "/required", R"(["voiceId"])"},
    {"voice.speech", "/additionalProperties", "false"},
    {"voice.speech", "/properties/segments/minItems", "1"},
    {"voice.speech", "/properties/segments/maxItems", "50"},
    {"voice.speech", "/properties/segments/items/required", R"(["input"])"},
    {"voice.speech", "/properties/segments/items/additionalProperties", "true"},
    {"voice.speech", "/properties/voice_setting/additionalProperties", "true"},
    {"voice.speech", "/properties/audio_setting",
     R"({"additionalProperties":true,"description":"Optional audio output controls, such as sample_rate, bitrate, )"
     R"(and channel.","properties":{"bitrate":{"type":"integer"},"channel":{"type":"integer"},"format":)"
     R"({"type":"string"},"sample_rate":{"type":"integer"}},"type":"object"})"},
    {"voice.speech", "/properties/speed/minimum", "0.5"},
    {"voice.speech", "/properties/voice_setting/properties/speed/maximum", "2.0"},
    {"voice.speech", "/properties/segments/items/properties/speed/minimum", "0.5"},
    {"voice.speech", "/properties/segments/items/properties/pauseBeforeSeconds/minimum", "0"},
    {"voice.speech", "/properties/segments/items/properties/pauseBeforeSeconds/maximum", "10"},
    {"voice.speech", "/properties/segments/items/properties/pitch", R"({"maximum":12,"minimum":-12,"type":"integer"})"},
    {"voice.speech", "/properties/pitch",
     R"({"description":"Pitch shift from -12 to 12. Use 0 unless the user asks for a higher or lower tone.",)"
     R"("maximum":12,"minimum":-12,"type":"integer"})"},
    {"voice.speech", "/properties/voice_setting/properties/emotion/enum",
     R"(["happy","sad","angry","fearful","disgusted","surprised","calm","fluent","whipser","whisper"])"},
    {"voice.speech", "/properties/language_hints/items", R"({"type":"string"})"},
    {"voice.bindAsset", "/required", R"(["ownerAssetId","voiceId"])"},
    {"voice.bindAsset", "/properties/status",
     R"({"description":"Optional binding status. Defaults to ready.","type":"string"})"},
    // Media edit.
    {"media.edit", "/required", R"(["operations"])"},
    {"media.edit", "/properties/operations/minItems", "1"},
    {"media.edit", "/properties/operations/maxItems", kAbsent},
    {"media.edit", "/properties/operations/items/required", kAbsent},
    {"media.edit", "/properties/operations/items/additionalProperties", "true"},
    {"media.edit", "/properties/operations/items/properties/type/enum",
     R"(["trim","concat","crop_scale","speed","mute","replace_audio"])"},
    {"media.edit", "/properties/operations/items/properties/startMs", R"({"type":"integer"})"},
    {"media.edit", "/properties/operations/items/properties/speed", R"({"type":"number"})"},
    {"media.edit", "/properties/output/description", kAbsent},
    {"media.edit", "/properties/output/properties/kind/enum", R"(["auto","single-video","clips"])"},
    // Image and video.
    {"image.generate", "/description", kAbsent},
    {"image.generate", "/required", R"(["prompt","aspectRatio","quality","resolution"])"},
    {"image.generate", "/properties/count/minimum", "1"},
    {"image.generate", "/properties/count/maximum", "6"},
    {"image.generate", "/properties/referenceImages", R"({"items":{"type":"string"},"maxItems":5,"type":"array"})"},
    {"image.generate", "/properties/imagePlanItems/maxItems", "6"},
    {"image.generate", "/properties/imagePlanItems/items/required", kAbsent},
    {"image.generate", "/properties/size/enum",
     R"(["auto","1024x1024","1024x1536","1536x1024","1536x2048","2048x1536","1152x2048","2048x1152"])"},
    {"image.generate", "/properties/resolution/enum", R"(["auto","1K","2K","4K"])"},
    {"image.generate", "/properties/quality/enum", R"(["low","medium","high"])"},
    {"video.generate", "/required", R"(["prompt"])"},
    {"video.generate", "/properties/durationSeconds/minimum", "5"},
    {"video.generate", "/properties/durationSeconds/maximum", "3600"},
    {"video.generate", "/properties/videoSegments/minItems", "2"},
    {"video.generate", "/properties/videoSegments/maxItems", kAbsent},
    {"video.generate", "/properties/videoSegments/items", R"({"additionalProperties":true,"type":"object"})"},
    {"video.generate", "/properties/aspectRatio/enum", kAbsent},
    {"video.generate", "/properties/referenceImageLabels/maxItems", "5"},
    {"video.analyze", "/required", kAbsent},
    {"video.analyze", "/properties/mode/enum",
     R"(["summary","shot_breakdown","speech_extract","highlight_clips","talking_head_cut","smart_edit"])"},
    // Transcription and generation jobs.
    {"media.transcribe", "/required", kAbsent},
    {"media.transcribe", "/description", kAbsent},
    {"media.transcribe", "/properties/output",
     R"({"additionalProperties":true,"properties":{"directory":{"type":"string"}},"type":"object"})"},
    {"media.transcribe", "/properties/format/enum", R"(["srt","vtt","text","txt","json","verbose_json"])"},
    {"generation.job.list", "/required", kAbsent},
    {"generation.job.list", "/properties/limit/maximum", "50"},
    {"generation.job.list", "/properties/status/enum",
     R"(["accepted","queued","submitting","submitted","polling","downloading","persisting","binding","completed",)"
     R"("failed","cancel_requested","cancelled","dead_lettered"])"},
    {"generation.job.list", "/properties/kind/enum",
     R"(["image","video","video_sequence","audio","audio_sequence","voice_clone"])"},
    {"generation.job.get", "/required", R"(["jobId"])"},
    {"generation.job.get", "/description",
     R"("Read one media generation job with status, progress, recent events, attempts, and artifacts.")"},
    // Memory actions.
    {"memory.search", "/properties/limit",
     R"({"description":"Maximum results to return.","maximum":200,"minimum":1,"type":"integer"})"},
    {"memory.search", "/required", R"(["query"])"},
    {"memory.update", "/properties/confidence", R"({"maximum":1.0,"minimum":0.0,"type":"number"})"},
    {"memory.update", "/required", R"(["id"])"},
    {"memory.archive", "/required", R"(["id"])"},
    // Assets.
    {"assets.create", "/required", R"(["name"])"},
    {"assets.create", "/description",
     R"("Create a reusable local product, scene, prop, brand, model, voice, or visual-reference asset. Video creators )"
     R"(are managed by the product video creator workflow, not this asset action.")"},
    {"assets.update", "/required", R"(["id","name"])"},
    {"assets.update", "/description", R"("Update a reusable local asset.")"},
    {"assets.update", "/properties/kind", R"({"description":"Optional typed asset kind.","type":"string"})"},
    {"assets.update", "/properties/id", R"({"description":"Asset id.","type":"string"})"},
    {"assets.create", "/properties/images/description", kAbsent},
    {"assets.search", "/description", kAbsent},
    {"assets.search", "/required", R"(["query"])"},
    {"assets.categories.create", "/description", kAbsent},
    // Skills.
    {"skills.uninstall", "/properties/scope/enum", R"(["user","workspace"])"},
    {"skills.installFromRepo", "/properties/scope/enum", R"(["user","workspace"])"},
    {"skills.installFromRepo", "/required", R"(["source"])"},
    {"skills.installFromRepo", "/properties/paths",
     R"({"description":"Optional list of repository-relative skill directories or bundle subdirectories.","items":)"
     R"({"type":"string"},"type":"array"})"},
    // Runtime and session resources.
    {"runtime.query", "/required", kAbsent},
    {"runtime.query", "/properties/limit/maximum", "200"},
    {"runtime.tasks.create", "/required", R"(["title","message"])"},
    {"runtime.tasks.create", "/properties/modelConfig", R"({"additionalProperties":true,"type":"object"})"},
    {"session.resources.list", "/required", kAbsent},
    {"session.resources.list", "/properties/limit/minimum", "1"},
    {"session.resources.list", "/properties/limit/maximum", "100"},
    {"session.resources.get", "/required", kAbsent},
    // Approval and manuscripts.
    {"approval.request", "/required", R"(["title","summary"])"},
    {"approval.request", "/properties/timeoutMs/minimum", "1000"},
    {"approval.request", "/properties/timeoutMs/maximum", "21600000"},
    {"approval.request", "/properties/options",
     R"({"description":"Optional structured decision options.","items":{"additionalProperties":true,"type":"object"},)"
     R"("type":"array"})"},
    {"approval.request", "/properties/decisionType/enum", kAbsent},
    {"manuscripts.createProject", "/properties/kind", R"({"enum":["post","article"],"type":"string"})"},
    {"manuscripts.createProject", "/required", R"(["kind","title"])"},
    {"manuscripts.writeCurrent", "/required", R"(["content"])"},
    // Workspace and knowledge.
    {"workspace.write", "/required", R"(["path","content"])"},
    {"workspace.list", "/properties/limit/maximum", "200"},
    {"workspace.search", "/properties/limit/maximum", "400"},
    {"workspace.search", "/properties/snippetChars/minimum", "80"},
    {"workspace.read", "/properties/maxChars/minimum", "200"},
    {"knowledge.list", "/required", kAbsent},
    {"knowledge.read", "/required", kAbsent},
    {"knowledge.read", "/properties/offset/minimum", "0"},
    {"knowledge.read", "/properties/limit/maximum", "400"},
    {"knowledge.read", "/properties/maxBytes/maximum", "20971520"},
    {"knowledge.read", "/properties/sourceId/description",
     R"("Optional registered document source id to read instead of advisor/shared knowledge.")"},
    {"knowledge.list", "/properties/sourceId/description",
     R"("Optional registered document source id to search instead of advisor/shared knowledge.")"},
    {"knowledge.search", "/required", R"(["query"])"},
    {"knowledge.search", "/properties/limit/maximum", "100"},
    {"knowledge.search", "/properties/retrievalMode",
     R"({"description":"Optional retrieval mode: `hybrid` (default) or `lexical`.","type":"string"})"},
    // CLI runtime.
    {"cli_execution_mode(empty)", "",
     R"({"description":"","enum":["managed","host_compatible","unrestricted"],)"
     R"("type":"string"})"},
    {"cli_runtime.execute", "/required", R"(["argv"])"},
    {"cli_runtime.execute", "/properties/env", R"({"additionalProperties":{"type":"string"},"type":"object"})"},
    {"cli_runtime.execute", "/properties/maxChars/minimum", "0"},
    {"cli_runtime.execute", "/properties/maxChars/maximum", "100000"},
    {"cli_runtime.execute", "/properties/verificationRules/items", R"({"additionalProperties":true,"type":"object"})"},
    {"cli_runtime.execute", "/properties/executionMode",
     R"({"description":"Execution safety mode. Use unrestricted only after explicit user approval.","enum":)"
     R"(["managed","host_compatible","unrestricted"],"type":"string"})"},
    {"cli_runtime.execute", "/properties/sessionId",
     R"({"description":"Optional session id for lineage.",)"
     R"("type":"string"})"},
    {"cli_runtime.execution.get", "/required", kAbsent},
    {"cli_runtime.execution.get", "/properties/maxChars/minimum", "0"},
    {"cli_runtime.discover", "/properties/limit/maximum", "500"},
    {"cli_runtime.inspect", "/required", kAbsent},
    {"cli_runtime.diagnose", "/required", R"(["command"])"},
    {"cli_runtime.environment.create", "/properties/scope",
     R"({"enum":["app-global","workspace-local","task-ephemeral"],"type":"string"})"},
    {"cli_runtime.install", "/required", R"(["installMethod","spec"])"},
    {"cli_runtime.install", "/properties/installMethod",
     R"({"enum":["manual","npm","pnpm","python","uv","cargo","go","binary"],"type":"string"})"},
    {"cli_runtime.verify", "/required", R"(["executionId","rules"])"},
    {"cli_runtime.escalation.approve", "/properties/scope", R"({"enum":["once","session","always"],"type":"string"})"},
    {"cli_runtime.escalation.approve", "/required", R"(["escalationId","scope"])"},
    {"cli_runtime.escalation.deny", "/required", R"(["escalationId"])"},
    // Torvane.
    {"torvane.profile.read", "/properties/docType", R"({"enum":["agent","soul","brand_profile"],"type":"string"})"},
    {"torvane.profile.update", "/required", R"(["docType","markdown"])"},
    {"torvane.runner.start", "",
     R"({"additionalProperties":false,"properties":{"config":{"additionalProperties":true,"type":"object"}},)"
     R"("type":"object"})"},
    {"torvane.profile.result", "/properties/data",
     R"({"additionalProperties":true,"properties":{"docType":{"type":"string"},"markdown":{"type":"string"},)"
     R"("target":{"type":"string"},"updatedAt":{"type":"string"}},"type":"object"})"},
    {"torvane.profile.result", "/additionalProperties", "false"},
    {"torvane.task.preview", "/required", R"(["name","actionType","ownerScope"])"},
    {"torvane.task.preview", "/properties/intent", R"({"description":"Stable agent intent ref.","type":"string"})"},
    {"torvane.task.preview", "/properties/kind/enum", kAbsent},
    {"torvane.task.create", "/required", R"(["previewToken","intent"])"},
    {"torvane.task.create", "/properties/intent", R"({"additionalProperties":true,"type":"object"})"},
    {"torvane.task.confirm", "/properties/confirm",
     R"({"description":"Whether to activate the draft.","type":"boolean"})"},
    {"torvane.task.update", "/required", R"(["jobDefinitionId","patch","reason"])"},
    {"torvane.task.cancel", "/required", R"(["jobDefinitionId"])"},
    {"torvane.task.list", "/required", kAbsent},
};

TEST(ActionSchemas, FactsAtPointers) {
  for (const auto& fact : kFacts) {
    const Json schema = schema_named(fact.schema);
    const Json::json_pointer pointer(fact.pointer);
    const std::string where = std::string(fact.schema) + " " + fact.pointer;
    if (std::string_view(fact.expected) == kAbsent) {
      EXPECT_FALSE(schema.contains(pointer)) << where;
      continue;
    }
    ASSERT_TRUE(schema.contains(pointer)) << where;
    EXPECT_EQ(json_compact_text(schema.at(pointer)), fact.expected) << where;
  }
}

std::string keys_of(const Json& object) {
  std::string keys;
  for (const auto& [key, value] : object.items()) {
    if (!keys.empty()) keys += ",";
    keys += key;
  }
  return keys;
}

// Serialised key orders the schemas' readers see (objects come out in byte
// order whatever order the tables list their rows in).
TEST(ActionSchemas, SerialisedKeyOrders) {
  const Fact orders[] = {
      {"Operate.input", "", "additionalProperties,description,properties,type"},
      {"Operate.input", "/properties",
       "add_silence,aspectRatio,async_tts,audio_setting,count,emotion,generationMode,imagePlanItems,images,input,"
       "languageBoost,pitch,planConfirmed,prefer_async_tts,prefer_sync_tts,prompt,quality,ratio,referenceImages,"
       "resolution,responseFormat,segments,sequenceGoal,sharedStyleGuide,size,speed,title,voiceId,voice_setting,"
       "waitForCompletion"},
      {"memory.add", "", "additionalProperties,properties,required,type"},
      {"memory.add", "/properties",
       "category,confidence,content,entities,projectId,scope,sessionId,source,spaceId,tags,type"},
      {"memory.result", "/properties/data", "additionalProperties,properties,type"},
      {"memory.result", "/properties/data/properties", "count,item,items"},
      {"assets.result", "/properties/data/properties", "asset,assets,categories,category,subject,subjects"},
      {"manuscripts.result", "/properties/data/properties", "contentPath,count,items,projectPath,savedBytes"},
      {"mcp.add", "", "additionalProperties,description,properties,required,type"},
      {"mcp.add", "/properties", "args,bearerTokenEnvVar,command,cwd,enabled,env,name,transport,url"},
      {"mcp.get", "", "additionalProperties,properties,type"},
      {"mcp.get", "/properties/server", "additionalProperties,description,type"},
      {"voice_sample", "", "additionalProperties,properties,type"},
      {"voice_sample", "/properties", "dataUrl,name,relativePath,scriptText,voice"},
      {"reference_images", "", "items,maxItems,type"},
      {"reference_images", "/items", "additionalProperties,properties,type"},
      {"reference_images", "/items/properties", "dataUrl,name,relativePath"},
      {"key_value_list", "", "items,type"},
      {"key_value_list", "/items", "additionalProperties,properties,required,type"},
      {"voice.clone", "", "additionalProperties,description,properties,type"},
      {"voice.clone", "/properties",
       "language,model,name,ownerAssetId,sampleFileKey,samplePath,targetTtsModel,waitForCompletion,writeBack"},
      {"voice.get", "", "additionalProperties,properties,required,type"},
      {"voice.speech", "", "additionalProperties,description,properties,required,type"},
      {"voice.speech", "/properties",
       "add_silence,async_tts,audio_setting,boundManuscriptPath,emotion,input,languageBoost,language_hints,model,"
       "pitch,prefer_async_tts,prefer_sync_tts,projectId,prompt,responseFormat,segments,speed,title,voice,voiceId,"
       "voiceRef,voice_setting,waitForCompletion"},
      {"voice.speech", "/properties/segments/items/properties",
       "add_silence,emotion,input,pauseAfterSeconds,pauseBeforeSeconds,pitch,prompt,speed,text,voice,voiceId,"
       "voice_id,voice_setting"},
      {"media.edit", "", "additionalProperties,properties,required,type"},
      {"media.edit", "/properties", "intentSummary,operations,output,sourcePath,toolPath"},
      {"media.edit", "/properties/operations", "description,items,minItems,type"},
      {"media.edit", "/properties/operations/items/properties",
       "audioPath,durationMs,inputPath,inputPaths,label,speed,startMs,type"},
      {"media.edit", "/properties/output/properties", "directory,kind"},
      {"media.edit", "/properties/output/properties/kind", "description,enum,type"},
      {"image.generate", "", "additionalProperties,properties,required,type"},
      {"image.generate", "/properties",
       "aspectRatio,count,generationMode,imagePlanItems,images,model,planConfirmed,projectId,prompt,quality,"
       "referenceImages,resolution,sequenceGoal,sharedStyleGuide,size,title,waitForCompletion"},
      {"video.generate", "/properties",
       "aspectRatio,drivingAudio,durationSeconds,generateAudio,generationMode,prompt,referenceImageLabels,"
       "referenceImages,resolution,videoSegments,waitForCompletion"},
      {"video.analyze", "/properties", "attachmentId,instruction,mimeType,mode,path,toolPath"},
      {"media.transcribe", "/properties", "format,language,output,sourcePath,toolPath"},
      {"generation.job.list", "/properties", "includeArchived,kind,limit,ownerSessionId,source,status"},
      {"knowledge.search", "/properties",
       "advisorId,collabMemberId,limit,memberId,path,pattern,query,retrievalMode,rootPath,snippetChars,sourceId"},
      {"knowledge.read", "/properties",
       "advisorId,anchorId,blockId,collabMemberId,limit,maxBytes,maxChars,memberId,offset,path,rootPath,sourceId"},
      {"knowledge.list", "/properties", "advisorId,collabMemberId,limit,memberId,path,pattern,rootPath,sourceId"},
      {"cli_runtime.diagnose", "/properties/executionMode", "description,enum,type"},
      {"torvane.profile.result", "/properties/data", "additionalProperties,properties,type"},
      {"torvane.profile.result", "/properties/data/properties", "docType,markdown,target,updatedAt"},
      {"torvane.task.preview", "/properties",
       "actionType,cron,goal,intent,kind,metadata,name,objective,ownerScope,prompt,stepPrompt"},
  };
  for (const auto& order : orders) {
    const Json schema = schema_named(order.schema);
    const Json::json_pointer pointer(order.pointer);
    ASSERT_TRUE(schema.contains(pointer)) << order.schema << " " << order.pointer;
    EXPECT_EQ(keys_of(schema.at(pointer)), order.expected) << order.schema << " " << order.pointer;
  }
}

// Schemas that stand for several actions, or that repeat a piece.
TEST(ActionSchemas, SharedSchemasAreEqual) {
  EXPECT_EQ(memory_recall_input_schema(), memory_search_input_schema());
  const Json speech = voice_speech_input_schema();
  EXPECT_EQ(speech.at("/properties/segments/items/properties/voice_setting"_json_pointer),
            speech.at("/properties/voice_setting"_json_pointer));
  const Json create = assets_create_input_schema();
  const Json update = assets_update_input_schema();
  EXPECT_EQ(create.at("/properties/attributes"_json_pointer), key_value_list_schema());
  EXPECT_EQ(create.at("/properties/images"_json_pointer), reference_images_input_schema());
  EXPECT_EQ(create.at("/properties/voice"_json_pointer), voice_sample_input_schema());
  for (const char* key : {"categoryId", "categoryName", "description", "tags", "attributes", "images", "voice", "name"})
    EXPECT_EQ(create["properties"][key], update["properties"][key]) << key;
  EXPECT_EQ(keys_of(create["properties"]), keys_of(update["properties"]));
  const Json operate = operate_input_schema();
  EXPECT_EQ(operate.at("/properties/ratio/enum"_json_pointer), operate.at("/properties/aspectRatio/enum"_json_pointer));
  EXPECT_EQ(operate.at("/properties/imagePlanItems/items"_json_pointer),
            image_generate_input_schema().at("/properties/imagePlanItems/items"_json_pointer));
  EXPECT_EQ(speech.at("/properties/voice_setting/properties/pitch/description"_json_pointer),
            operate.at("/properties/segments/items/properties/pitch/description"_json_pointer));
  EXPECT_EQ(speech["properties"].size(), 23u);
  EXPECT_EQ(operate["properties"].size(), 30u);
  EXPECT_EQ(knowledge_read_input_schema()["properties"].size(), 12u);
}

// No schema anywhere carries "default", and "required" is never an empty list.
void expect_no_default_nor_empty_required(const Json& value, const std::string& where) {
  if (value.is_object()) {
    EXPECT_FALSE(value.contains("default")) << where;
    if (value.contains("required") && value["required"].is_array()) {
      EXPECT_FALSE(value["required"].empty()) << where;
    }
    for (const auto& [key, member] : value.items()) expect_no_default_nor_empty_required(member, where + "/" + key);
  } else if (value.is_array()) {
    for (size_t i = 0; i < value.size(); ++i)
      expect_no_default_nor_empty_required(value[i], where + "/" + std::to_string(i));
  }
}

// Rows that name one builder give equal schemas; every row of both tables has
// an object input and result schema (none is left unbuilt).
TEST(ActionSchemas, TableRowsShareTheirBuilders) {
  const std::vector<std::vector<const char*>> groups = {
      {"runtime.query", "runtime.getCheckpoints", "runtime.getToolResults", "runtime.tasks.list", "runtime.tasks.get",
       "runtime.tasks.resume", "runtime.tasks.cancel"},
      {"mcp.get", "mcp.remove", "mcp.enable", "mcp.disable", "mcp.test", "mcp.listTools", "mcp.listResources",
       "mcp.listResourceTemplates", "mcp.disconnect", "mcp.oauthStatus"},
      {"assets.search", "subjects.search"},
      {"assets.get", "assets.delete", "subjects.get"},
      {"voice.get", "voice.delete"},
      {"knowledge.read", "knowledge.attach"},
      {"torvane.runner.start", "torvane.runner.setConfig"},
      {"memory.search", "memory.recall"},
  };
  for (const auto& group : groups) {
    const Json first = input_of(group.front())();
    for (const char* action : group) EXPECT_EQ(input_of(action)(), first) << action << " vs " << group.front();
  }
  for (auto table : {workflow_action_table(), resource_action_table()}) {
    for (const auto& row : table) {
      ASSERT_NE(row.input_schema, nullptr) << row.name;
      ASSERT_NE(row.result_schema, nullptr) << row.name;
      const Json input = row.input_schema();
      const Json result = row.result_schema();
      EXPECT_TRUE(input.is_object() && input.contains("properties")) << row.name;
      EXPECT_EQ(input.value("additionalProperties", true), false) << row.name;
      EXPECT_EQ(result.value("required", Json()), Json::parse(R"(["ok","action"])")) << row.name;
      expect_no_default_nor_empty_required(input, std::string(row.name));
    }
  }
}

TEST(ActionSchemas, EveryBuilderGivesAFreshCompleteValue) {
  for (const auto& schema : all_schemas()) {
    Json first = schema.build();
    const Json second = schema.build();
    ASSERT_TRUE(first.is_object()) << schema.name;
    EXPECT_EQ(first, second) << schema.name;
    expect_no_default_nor_empty_required(first, schema.name);
    first["type"] = "changed";
    EXPECT_EQ(schema.build(), second) << schema.name;
  }
}

// Only the three float pairs of the speech speed and memory confidence are
// written as floating-point numbers; every other bound is an integer.
void collect_float_bounds(const Json& value, const std::string& where, std::vector<std::string>& found) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if ((key == "minimum" || key == "maximum") && member.is_number_float())
        found.push_back(where + "/" + key + "=" + json_compact_text(member));
      collect_float_bounds(member, where + "/" + key, found);
    }
  } else if (value.is_array()) {
    for (const auto& member : value) collect_float_bounds(member, where, found);
  }
}

TEST(ActionSchemas, FloatBoundsOnlyWhereDeclared) {
  std::vector<std::string> found;
  for (const char* name : {"voice.speech", "memory.update", "memory.add", "Operate.input", "approval.request",
                           "knowledge.read", "cli_runtime.execute", "video.generate"})
    collect_float_bounds(schema_named(name), name, found);
  const std::vector<std::string> expected = {
      "voice.speech/properties/segments/items/properties/speed/maximum=2.0",
      "voice.speech/properties/segments/items/properties/speed/minimum=0.5",
      "voice.speech/properties/segments/items/properties/voice_setting/properties/speed/maximum=2.0",
      "voice.speech/properties/segments/items/properties/voice_setting/properties/speed/minimum=0.5",
      "voice.speech/properties/speed/maximum=2.0",
      "voice.speech/properties/speed/minimum=0.5",
      "voice.speech/properties/voice_setting/properties/speed/maximum=2.0",
      "voice.speech/properties/voice_setting/properties/speed/minimum=0.5",
      "memory.update/properties/confidence/maximum=1.0",
      "memory.update/properties/confidence/minimum=0.0",
      "memory.add/properties/confidence/maximum=1.0",
      "memory.add/properties/confidence/minimum=0.0",
      "Operate.input/properties/segments/items/properties/speed/maximum=2.0",
      "Operate.input/properties/segments/items/properties/speed/minimum=0.5",
      "Operate.input/properties/speed/maximum=2.0",
      "Operate.input/properties/speed/minimum=0.5",
  };
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace zarvo
