// Every path field the app reads from a record the workspace holds (a media
// record's file, a note's medium, pictures and transcript, a subject's
// files, a video's thumbnail and subtitles, an avatar) goes through the one
// resolver, `record_path_inside` (src/helpers/record_path.h), which takes it
// as a place inside the workspace: the agent's commands write every file
// there, so every such path is theirs. This check walks src/ for the reads
// of such fields through the workspace's record readers (the member rules of
// workspace/folder_fields.h and their kin, a key list walked in a loop, a
// member asked of a meta, an entry or a config) and fails on a file that
// reads one without its row here, on a row whose file no longer reads its
// fields or no longer calls its road, and on a road that no longer reaches
// the resolver. CONTRIBUTING's "Files and folders" lists the same rows.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "layers/source_text.h"

namespace zarvo {
namespace {

using testing::source_files;
using testing::SourceFile;

// The member names that hold a path of a file or folder in a record.
const std::set<std::string> kPathFields = {"absolutePath",  "absolute_path",  "relativePath",     "relative_path",
                                           "video",         "videoFile",      "video_file",       "videoPath",
                                           "video_path",    "videoLocalPath", "video_local_path", "localPath",
                                           "local_path",    "filePath",       "file_path",        "cover",
                                           "coverPath",     "cover_path",     "sourcePath",       "source_path",
                                           "thumbnail",     "thumbnailPath",  "thumbnail_path",   "thumbnailUrl",
                                           "thumbnail_url", "previewUrl",     "preview_url",      "images",
                                           "imagePaths",    "image_paths",    "voicePath",        "voice_path",
                                           "avatar",        "avatarPath",     "transcriptFile",   "transcript_file",
                                           "subtitleFile",  "subtitle_file",  "rootPath",         "root_path",
                                           "audioPath",     "audio_path",     "imagePath",        "image_path"};

// A file that reads record path fields, the fields, and the road each takes
// (the functions the file calls with them, each reaching the resolver), or,
// for a read that opens, looks at or shows nothing by the path, why.
struct RecordPathRead {
  const char* file;
  const char* fields;  // space separated
  const char* roads;   // space separated
  const char* why = "";
  // Why a by-name read of a path in the file is no record's path.
  const char* by_name_why = "";
};

const std::vector<RecordPathRead> kReads = {
    {"workspace/media_catalog_entry.cpp",
     "absolutePath absolute_path relativePath relative_path previewUrl preview_url thumbnailUrl thumbnail_url",
     "record_path_inside"},
    {"workspace/knowledge_note_folders.cpp",
     "video videoFile video_file videoPath video_path videoLocalPath video_local_path cover images transcriptFile "
     "transcript_file",
     "resolve_media_reference record_path_inside"},
    {"workspace/youtube_video_folders.cpp", "thumbnailUrl thumbnail_url subtitleFile subtitle_file",
     "resolve_media_reference record_path_inside"},
    {"workspace/library_catalog_entries.cpp", "imagePaths voicePath videoPath relativePath relative_path",
     "fill_subject_derived_fields record_path_inside"},
    {"workspace/advisor_folders.cpp", "avatar", "record_path_inside"},
    {"session/chat_attachment_registry.cpp", "absolutePath", "record_path_inside credential_keyed_tag_holds", "",
     "the workspace root held by its real path (the person's choice)"},
    // Reads that open nothing by the path.
    {"workspace/document_source_entries.cpp", "rootPath root_path", "",
     "a document source's folder: outside the workspace read only under its seal (admitted_source_folder)"},
    {"knowledge/document_sources.cpp", "rootPath root_path", "",
     "the registry's entry found by comparing the text; the folder is read under its seal"},
    {"knowledge/knowledge_ingest_helpers.cpp", "transcriptFile transcript_file", "",
     "whether the meta names a transcript at all; the file is read by the note reader"},
    {"knowledge/note_transcription.cpp", "transcriptFile", "", "the name kept as it was when the meta is rewritten"},
    {"manuscripts/package_files.cpp", "absolutePath previewUrl relativePath", "",
     "an editor asset's text handed to the window, whose loads pass open_window_asset"},
    {"wander/wander_bundle.cpp", "filePath relativePath", "",
     "a 漫步 card's material, pre-read only where it lies inside the workspace or an admitted source, beneath it "
     "(lies_inside, read_utf8_beneath)"},
    {"session/turn_persistence.cpp", "cover rootPath", "", "a knowledge reference's fields copied as text"},
    {"knowledge/knowledge_reference.cpp", "cover rootPath", "", "a knowledge reference's fields copied as text"},
    {"knowledge/knowledge_note_import.cpp", "images", "", "the names of the note folder's own entries"},
    {"subjects/subject_media_import.cpp", "voicePath", "", "a voice record's sample compared as text"},
    {"collab/collab_members.cpp", "rootPath", "", "a caller's payload kept as a member's metadata"},
    {"accounts/account_items.cpp", "video", "", "words looked for in a kind"},
    {"commands/generation/outside_job_inputs.cpp", "images video", "", "ends of member names"},
    {"llm_transport/turn_model_settings.cpp", "video", "", "a model's kinds"},
    {"manuscripts/richpost_pages/richpost_vocabulary.cpp", "cover", "", "page template names"},
    {"media_providers/image_request_helpers.cpp", "images video", "", "a provider's answer"},
    {"media_runtime/media_job_creation.cpp", "video", "", "model name parts"},
    {"media_runtime/video_provider_readers.cpp", "absolutePath filePath relativePath video", "", "a provider's answer"},
};

// Files that take a record's path from a record already read (a note's
// video, a subtitle name), by the road named.
const std::vector<RecordPathRead> kRecordValueReads = {
    {"knowledge/note_transcription.cpp", "", "record_path_inside"},
    {"knowledge/youtube_video_maintenance.cpp", "", "record_path_inside"},
};

// A helper a road goes through, the file it is defined in and the next step
// it calls on the way to the resolver.
struct ResolverStep {
  const char* function;
  const char* file;
  const char* calls;
};

const std::vector<ResolverStep> kSteps = {
    {"resolve_media_reference", "workspace/knowledge_item_fields.cpp", "resolve_local_path_reference"},
    {"resolve_local_path_reference", "helpers/stored_references.cpp", "record_path_inside"},
    {"fill_subject_derived_fields", "helpers/subject_rules.cpp", "record_path_inside"},
    {"record_path_inside", "helpers/record_path.cpp", ""},
};

// What takes a stored path text as it stands: none of it stands in a file
// with a row.
const std::vector<std::string> kByNamePathReads = {"fs::canonical(", "asset_url_to_local_path(", "resolve_stored_path(",
                                                   "fs::weakly_canonical("};

std::vector<std::string> words(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// The values a record read names as record readers: payloads and requests
// are the callers' bodies, which have their own checks.
bool is_body_name(const std::string& receiver) {
  static const std::set<std::string> bodies = {"payload", "args", "input", "body", "params", "request", "options"};
  return bodies.contains(receiver);
}

// The path fields a file reads from records, each once.
std::set<std::string> path_fields_read(const std::string& code) {
  std::set<std::string> found;
  auto add_keys = [&](const std::string& list) {
    static const std::regex key("\"([A-Za-z_]+)\"");
    for (std::sregex_iterator it(list.begin(), list.end(), key), end; it != end; ++it)
      if (kPathFields.contains((*it)[1].str())) found.insert((*it)[1].str());
  };
  // A member rule or its kin, with its receiver and its key list.
  static const std::regex reader(
      "\\b(folder_text|folder_text_or|folder_text_list|folder_json|folder_bool|first_present_member|"
      "first_string_field|first_present_text|first_nonempty_string_field|catalog_address)\\(\\s*"
      "(?:[A-Za-z_][A-Za-z_0-9]*\\s*,\\s*)?([A-Za-z_][A-Za-z_0-9]*)\\s*,\\s*"
      "\\{([^}]*)\\}");
  for (std::sregex_iterator it(code.begin(), code.end(), reader), end; it != end; ++it)
    if (!is_body_name((*it)[2].str())) add_keys((*it)[3].str());
  // A key list walked in a loop.
  static const std::regex loop(
      "for\\s*\\(\\s*(const\\s+)?(char\\s*\\*|std::string_view|auto)\\s*[A-Za-z_]+\\s*:\\s*\\{([^}]*)\\}");
  for (std::sregex_iterator it(code.begin(), code.end(), loop), end; it != end; ++it) add_keys((*it)[3].str());
  // A member read by the JSON helpers from a record's value.
  static const std::regex helper(
      "\\b(find_member|text_member|string_at|member_or|copied_member|trimmed_text)\\(\\s*(meta|entry|config|element|"
      "record|manifest|catalog)\\s*,\\s*(\"[A-Za-z_]+\")");
  for (std::sregex_iterator it(code.begin(), code.end(), helper), end; it != end; ++it) add_keys((*it)[3].str());
  // A member asked of a record's value.
  static const std::regex member(
      "\\b(meta|entry|config|element)\\s*\\.\\s*(contains|at|find|value)\\(\\s*(\"[A-Za-z_]+\")");
  for (std::sregex_iterator it(code.begin(), code.end(), member), end; it != end; ++it) add_keys((*it)[3].str());
  return found;
}

const SourceFile* find_file(const std::vector<SourceFile>& files, const std::string& relative) {
  for (const SourceFile& file : files)
    if (file.relative == relative) return &file;
  return nullptr;
}

bool calls(const std::string& code, const std::string& function) {
  return std::regex_search(code, std::regex("\\b" + function + "\\s*\\("));
}

TEST(RecordPathRoad, EveryRecordPathFieldIsReadThroughTheResolver) {
  const std::vector<SourceFile> files = source_files();
  std::map<std::string, const RecordPathRead*> rows;
  for (const RecordPathRead& row : kReads) rows[row.file] = &row;

  // A record path field read where no row stands, or a row that does not
  // list it.
  for (const SourceFile& file : files) {
    const std::set<std::string> read = path_fields_read(file.code);
    if (read.empty()) continue;
    auto row = rows.find(file.relative);
    for (const std::string& field : read) {
      const bool listed = row != rows.end() && [&] {
        for (const std::string& f : words(row->second->fields))
          if (f == field) return true;
        return false;
      }();
      EXPECT_TRUE(listed) << file.relative << " reads the record path field \"" << field
                          << "\" with no row in kReads: take it through record_path_inside and add the row";
    }
  }

  // Each row: its file reads each of its fields, calls each of its roads,
  // and holds no by-name read of a stored path.
  for (const std::vector<RecordPathRead>* table : {&kReads, &kRecordValueReads}) {
    for (const RecordPathRead& row : *table) {
      const SourceFile* file = find_file(files, row.file);
      ASSERT_NE(file, nullptr) << row.file << " is gone: remove its row";
      const std::set<std::string> read = path_fields_read(file->code);
      for (const std::string& field : words(row.fields))
        EXPECT_TRUE(read.contains(field)) << row.file << " no longer reads \"" << field << "\": remove it from the row";
      for (const std::string& road : words(row.roads))
        EXPECT_TRUE(calls(file->code, road)) << row.file << " no longer calls " << road;
      if (std::string(row.roads).empty()) {
        EXPECT_NE(std::string(row.why), "") << row.file << ": a row with no road says why";
        continue;
      }
      if (*row.by_name_why) continue;
      for (const std::string& by_name : kByNamePathReads)
        EXPECT_EQ(file->code.find(by_name), std::string::npos)
            << row.file << " takes a stored path by its name (" << by_name << ")";
    }
  }

  // Each helper a road names reaches the resolver.
  for (const ResolverStep& step : kSteps) {
    const SourceFile* file = find_file(files, step.file);
    ASSERT_NE(file, nullptr) << step.file;
    EXPECT_TRUE(std::regex_search(file->code, std::regex("\\b" + std::string(step.function) + "\\s*\\(")))
        << step.file << " no longer defines " << step.function;
    if (*step.calls) {
      EXPECT_TRUE(calls(file->code, step.calls)) << step.function << " no longer calls " << step.calls;
    }
  }
}

// The check finds each form of read it looks for.
TEST(RecordPathRoad, FindsEachFormOfARead) {
  EXPECT_EQ(path_fields_read(R"(folder_text(entry, {"absolutePath", "absolute_path"}))"),
            (std::set<std::string>{"absolutePath", "absolute_path"}));
  EXPECT_EQ(path_fields_read(R"(for (const char* key : {"video", "title"}) {)"), (std::set<std::string>{"video"}));
  EXPECT_EQ(path_fields_read(R"(meta.contains("cover") ? &meta.at("cover") : nullptr)"),
            (std::set<std::string>{"cover"}));
  EXPECT_TRUE(path_fields_read(R"(first_string_field(payload, {"path", "filePath"}))").empty());
  EXPECT_TRUE(path_fields_read(R"(folder_text(entry, {"title"}))").empty());
}


// The workspace's databases (the knowledge catalog in ".zarvo/index", the
// media jobs' in ".zarvo/media-runtime") lie where the agent's commands
// write, so every path a row there names is theirs too. A file that reads a
// path column of one of their tables has a row here: the road by which it
// looks at what the path names (reaching the resolver), or why it looks at
// nothing by it.
struct DatabasePathRead {
  const char* file;
  const char* roads;  // space separated
  const char* why = "";
};

const std::vector<DatabasePathRead> kDatabasePathReads = {
    {"knowledge_index/source_document_listing.cpp", "held_source_roots indexed_document_entry"},
    {"knowledge_index/file_index_dashboard.cpp", "held_source_roots",
     "a source's row: its pictures counted in the registered folder the app may read, never the row's root_path"},
    {"knowledge_index/visual_staleness.cpp", "",
     "a visual document's path handed to the visual pass, which looks at it with indexed_document_present"},
    {"knowledge_index/visual_unit_store.cpp", "", "a unit's path stored and compared as text"},
    {"knowledge_index/canonical_store.cpp", "", "a document's path written, and compared to find its stored parse"},
    {"knowledge_index/stored_documents.cpp", "", "a stored document's path compared with the file the walk opened"},
    {"knowledge_index/document_block_writers.cpp", "", "block rows written"},
    {"knowledge_index/index_run_staging.cpp", "", "block rows copied between tables"},
    {"knowledge_index/block_supplement.cpp", "", "a block's relative path as the text searched"},
    {"knowledge_index/catalog_store.cpp", "", "catalog rows written"},
    {"knowledge_index/catalog_page.cpp", "held_source_roots lies_in_source_roots",
     "an item's pictures shown only inside; its other paths handed to the window as text"},
    {"knowledge_index/schema.cpp", "", "the tables declared"},
    {"knowledge_index/migration.cpp", "", "the tables migrated"},
    {"knowledge_index/source_file_indexing.cpp", "", "the paths of index errors compared with the walk's own"},
    {"knowledge_index/retrieval_logs.cpp", "", "a hit's path logged as text"},
    {"knowledge_index/sandbox_unread_sources.cpp", "", "paths compared in SQL"},
    {"knowledge/knowledge_item_detail.cpp", "", "a block's paths shown as text"},
    {"tools/knowledge_search/citation_anchor_reads.cpp", "", "an anchor's paths answered as text"},
    {"wander/wander_index_status.cpp", "", "paths counted in SQL"},
    {"media_runtime/media_job_db.cpp", "", "an artifact's paths read as text"},
    {"media_runtime/media_job_rows.cpp", "", "an artifact's paths read as text"},
    {"media_runtime/media_job_writes.cpp", "", "an artifact's paths written and answered as text"},
};

// The resolver's road for the databases' paths.
const std::vector<ResolverStep> kDatabaseSteps = {
    {"indexed_document_entry", "knowledge_index/indexed_document_entry.cpp", "record_path_inside"},
    {"held_source_roots", "knowledge_index/indexed_document_entry.cpp", "admitted_source_folder"},
    {"lies_in_source_roots", "knowledge_index/indexed_document_entry.cpp", "record_path_inside"},
};

// What looks at a place by a path as it stands.
const char* const kByNameLooks =
    "entry_at_real_path|fs::canonical|std::filesystem::canonical|fs::weakly_canonical|fs::exists|"
    "std::filesystem::exists|fs::is_regular_file|fs::file_size|open_real_path|HeldFolder::open_real|"
    "open_confined_file|plain_file_at|sha256_real_file_hex|admit_local_media_file|count_visual_candidate_files|"
    "refresh_visual_candidate_count|path_metadata_readable";

// Files that hand a record's path member to a by-name look, and why that
// path is no row's of the workspace's databases.
const std::map<std::string, std::string> kByNameLookOfAMember = {
    {"agent_host/wander_texts.cpp", "a note folder's path the app's own reader made"},
    {"knowledge_index/indexer_runs.cpp", "a registered source's folder from the app's store, admitted under its seal"},
    {"media/media_catalog.cpp", "a media record already resolved inside the media folder"},
    {"knowledge/document_source_confirm.cpp", "a registered source's folder from the app's store"},
    {"commands/knowledge/knowledge_document_source_channels.cpp", "a registered source's folder from the app's store"},
};

bool reads_database_path_column(const std::string& code) {
  static const std::regex literal("\"((?:[^\"\\\\\\n]|\\\\.)*)\"");
  std::string text;
  for (std::sregex_iterator it(code.begin(), code.end(), literal), end; it != end; ++it) text += (*it)[1].str() + " ";
  static const std::regex tables(
      "\\b(knowledge_(items|files|document_blocks|citation_anchors|canonical_documents|retrieval_hits|index_errors|"
      "visual_units)|media_job_artifacts|media_jobs)\\b");
  static const std::regex columns(
      "\\b(absolute_path|file_path|folder_path|root_path|source_path|relative_path|preview_url|cover_url|"
      "thumbnail_url|path)\\b");
  static const std::regex by_name(
      "\\.(text|optional_text)\\(\\s*\"(absolute_path|file_path|folder_path|root_path|source_path|relative_path|"
      "preview_url|cover_url|thumbnail_url|path)\"");
  return (std::regex_search(text, tables) && std::regex_search(text, columns)) || std::regex_search(code, by_name);
}

// Whether `code` hands a record's path member to a by-name look.
bool looks_at_a_member_by_name(const std::string& code) {
  static const std::regex look(std::string("\\b(") + kByNameLooks + ")\\(([^;{]*)");
  static const std::regex member(
      "(\\.|->)(absolute_path|folder_path|root_path|file_path|source_path|relative_path)\\b");
  for (std::sregex_iterator it(code.begin(), code.end(), look), end; it != end; ++it)
    if (std::regex_search((*it)[2].str(), member)) return true;
  return false;
}

TEST(RecordPathRoad, EveryPathTheWorkspaceDatabasesNameIsLookedAtThroughTheResolver) {
  const std::vector<SourceFile> files = source_files();
  std::map<std::string, const DatabasePathRead*> rows;
  for (const DatabasePathRead& row : kDatabasePathReads) rows[row.file] = &row;
  for (const SourceFile& file : files) {
    if (reads_database_path_column(file.code)) {
      EXPECT_TRUE(rows.contains(file.relative))
          << file.relative << " reads a path column of a workspace database with no row in kDatabasePathReads: "
          << "look at what it names through indexed_document_entry (record_path_inside) and add the row";
    }
    if (looks_at_a_member_by_name(file.code)) {
      EXPECT_TRUE(kByNameLookOfAMember.contains(file.relative))
          << file.relative << " hands a record's path to a by-name look: resolve it inside first";
    }
  }
  for (const DatabasePathRead& row : kDatabasePathReads) {
    const SourceFile* file = find_file(files, row.file);
    ASSERT_NE(file, nullptr) << row.file << " is gone: remove its row";
    EXPECT_TRUE(reads_database_path_column(file->code)) << row.file << " reads no path column now: remove its row";
    for (const std::string& road : words(row.roads))
      EXPECT_TRUE(calls(file->code, road)) << row.file << " no longer calls " << road;
    if (std::string(row.roads).empty()) {
      EXPECT_NE(std::string(row.why), "") << row.file << ": say why";
    }
  }
  for (const auto& [relative, why] : kByNameLookOfAMember) {
    const SourceFile* file = find_file(files, relative);
    ASSERT_NE(file, nullptr) << relative << " is gone: remove its row";
    EXPECT_TRUE(looks_at_a_member_by_name(file->code)) << relative << " no longer looks by name: remove its row";
  }
  for (const ResolverStep& step : kDatabaseSteps) {
    const SourceFile* file = find_file(files, step.file);
    ASSERT_NE(file, nullptr) << step.file;
    EXPECT_TRUE(calls(file->code, step.function)) << step.file << " no longer defines " << step.function;
    EXPECT_TRUE(calls(file->code, step.calls)) << step.function << " no longer calls " << step.calls;
  }
}

// A stored media job's request lies in the workspace's job database: every
// run that reads a local file the request names reads it through the job's
// gate, `job_reference_gate`, which takes a path as a place inside
// (`record_path_inside`) unless the app sealed it when the job was made. A
// file of the runtime that reads a stored request (`job.request`) and opens
// files through the window-wide gates fails here.
const std::vector<std::string> kWindowWideFileGates = {"workspace_file_gate(", "open_confined_file(",
                                                       "check_confined_name("};
// Files that read a stored request and take a window-wide gate for files
// that are no reference of it, and why.
const std::map<std::string, std::string> kStoredRequestOtherFiles = {
    {"media_runtime/video_sequence_task.cpp", "the merge opens the segments this run downloaded itself"},
};

TEST(RecordPathRoad, AStoredJobRequestsFilesAreReadThroughTheJobsGate) {
  const std::vector<SourceFile> files = source_files();
  int readers = 0;
  for (const SourceFile& file : files) {
    if (!file.relative.starts_with("media_runtime/") || file.code.find("job.request") == std::string::npos) continue;
    ++readers;
    if (kStoredRequestOtherFiles.contains(file.relative)) {
      EXPECT_TRUE(calls(file.code, "job_reference_gate")) << file.relative << " no longer calls job_reference_gate";
      continue;
    }
    for (const std::string& gate : kWindowWideFileGates)
      EXPECT_EQ(file.code.find(gate), std::string::npos)
          << file.relative << " reads a stored job request and opens files through " << gate
          << ": take them through job_reference_gate";
  }
  EXPECT_GT(readers, 0);
  for (const auto& [relative, why] : kStoredRequestOtherFiles) {
    const SourceFile* file = find_file(files, relative);
    ASSERT_NE(file, nullptr) << relative << " is gone: remove its row";
  }
  // The runs that read a request's files take the job's gate, and the gate
  // reaches the resolver and the seal.
  for (const char* relative : {"media_runtime/video_tasks.cpp", "media_runtime/video_reference_inputs.cpp",
                               "media_runtime/image_job_generation.cpp", "media_runtime/speech_tasks.cpp",
                               "media_runtime/video_sequence_task.cpp"}) {
    const SourceFile* file = find_file(files, relative);
    ASSERT_NE(file, nullptr) << relative;
    EXPECT_TRUE(calls(file->code, "job_reference_gate")) << relative << " no longer calls job_reference_gate";
  }
  const SourceFile* gate = find_file(files, "media_runtime/job_reference_seals.cpp");
  ASSERT_NE(gate, nullptr);
  for (const char* step : {"record_path_inside", "credential_keyed_tag_holds", "credential_keyed_tag"})
    EXPECT_TRUE(calls(gate->code, step)) << "job_reference_gate no longer calls " << step;
  const SourceFile* creation = find_file(files, "media_runtime/media_job_creation.cpp");
  ASSERT_NE(creation, nullptr);
  EXPECT_TRUE(calls(creation->code, "seal_job_references")) << "a job is made with its references unsealed";
}

// A post package's page lies in the workspace too: the pictures it names are
// opened for the renderer only as places inside the workspace or the package
// (`record_path_inside`), never through the window-wide confinement.
TEST(RecordPathRoad, APagesPicturesAreOpenedThroughTheResolver) {
  const std::vector<SourceFile> files = source_files();
  const SourceFile* render = find_file(files, "shell/richpost_render_command.cpp");
  ASSERT_NE(render, nullptr);
  EXPECT_TRUE(calls(render->code, "record_path_inside")) << "a page's pictures no longer pass the resolver";
  EXPECT_TRUE(calls(render->code, "richpost_media_paths"));
  for (const char* by_name : {"open_confined_file(", "open_regular_file(", "workspace_file_gate("})
    EXPECT_EQ(render->code.find(by_name), std::string::npos)
        << "shell/richpost_render_command.cpp opens a page's picture through " << by_name;
}

// The database check finds each form of read it looks for.
TEST(RecordPathRoad, FindsEachFormOfADatabasePathRead) {
  EXPECT_TRUE(reads_database_path_column(R"(db.cached("SELECT absolute_path FROM knowledge_canonical_documents"))"));
  EXPECT_TRUE(reads_database_path_column(R"(row.optional_text("absolute_path"))"));
  EXPECT_FALSE(reads_database_path_column(R"(db.cached("SELECT title FROM knowledge_items"))"));
  EXPECT_TRUE(looks_at_a_member_by_name("entry_at_real_path(fs::path(row.absolute_path));"));
  EXPECT_TRUE(looks_at_a_member_by_name("count_visual_candidate_files(item->root_path);"));
  EXPECT_FALSE(looks_at_a_member_by_name("indexed_document_entry(roots, row.absolute_path);"));
}

}  // namespace
}  // namespace zarvo
