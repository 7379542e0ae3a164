// Text embeddings: a vector from the configured embedding service, or the
// local hashed vector, which needs no network, whenever there is no service
// or it does not answer with a vector.
#pragma once

#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

inline constexpr size_t kLocalEmbeddingSize = 64;

// The 64 slots of the text's UTF-8 bytes: byte x at position i adds
// x mod 17 + 1 to slot (x + 31·i) mod 64 (subtracts it when x is odd); the
// vector is then scaled to length 1 (all zeros stay zeros).
std::vector<double> local_hash_embedding(std::string_view text);

// The embedding route's source, else the settings "embedding_endpoint" /
// "api_endpoint", "embedding_key" / "api_key" and "embedding_model"; one POST
// to "<endpoint>/embeddings" of at most 30 seconds, the vector read at
// "/data/0/embedding". Never fails: the local vector stands in for any
// missing configuration, failed request or reply without numbers. Blocks;
// call it without the store lock (the transport's 401 handling takes it).
std::vector<double> compute_text_embedding(const Json& settings, std::string_view text);

// The numeric elements of a JSON array as 64-bit floats; empty for any other value.
std::vector<double> json_number_list(const Json& value);

}  // namespace zarvo
