// The readers and writers of the capture request kinds, compiled once here.
#include "knowledge/github_release_records.h"
#include "knowledge/knowledge_request_records.h"
#include "knowledge/zhihu_request_records.h"

namespace zarvo {

template struct Codec<KnowledgeSourceInput>;
template struct Codec<KnowledgeIngestOptionsInput>;
template struct Codec<KnowledgeEntryStatsInput>;
template struct Codec<KnowledgeEntryContentInput>;
template struct Codec<KnowledgeEntryAssetsInput>;
template struct Codec<KnowledgeEntryIngestRequest>;
template struct Codec<KnowledgeMediaAssetItemInput>;
template struct Codec<KnowledgeMediaAssetIngestRequest>;
template struct Codec<KnowledgeDocumentSourceOptionsInput>;
template struct Codec<KnowledgeDocumentSourceIngestRequest>;
template struct Codec<KnowledgeBatchIngestRequest>;
template struct Codec<XhsKnowledgeEntryImportV2Request>;

template struct Codec<ZhihuAuthorInput>;
template struct Codec<ZhihuAnswerStatsInput>;
template struct Codec<ZhihuArticleStatsInput>;
template struct Codec<ZhihuQuestionInput>;
template struct Codec<ZhihuAnswerInput>;
template struct Codec<ZhihuArticleColumnInput>;
template struct Codec<ZhihuArticleInput>;
template struct Codec<ZhihuAnswerIngestRequest>;
template struct Codec<ZhihuArticleIngestRequest>;

template struct Codec<GitHubReleaseAsset>;
template struct Codec<GitHubReleaseResponse>;

}  // namespace zarvo
