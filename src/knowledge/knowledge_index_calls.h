// What the knowledge ingest asks of the knowledge index: its catalog page,
// its job marks and its per-item purges.
#pragma once

#include "knowledge_index/catalog_page.h"
#include "knowledge_index/index_jobs.h"
#include "knowledge_index/indexer_runs.h"
