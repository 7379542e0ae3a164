// The turn loop of model sources that speak the Anthropic messages protocol:
// its request (address, key and version headers, body) and the reading of
// its streamed events into text and tool calls, over the shared round
// structure of the curl-streamed turns.
#pragma once

#include <optional>
#include <string>

#include "agent/streaming_curl_turn.h"

namespace zarvo {

// A stream naming a content block past this index is refused: a real answer
// has a handful of blocks, and the block list must not grow without bound.
inline constexpr uint64_t kAnthropicMaxBlockIndex = 255;

// The request of one round.
StreamingCurlRequest anthropic_turn_request(const TurnLoopRequest& turn, const CurlTurnRound& round);
// The reader of one response's events.
std::unique_ptr<CurlTurnStream> anthropic_turn_stream(StreamedTextPieces& pieces,
                                                      const std::optional<std::string>& session_id,
                                                      const std::string& runtime_mode);

Result<std::string> run_anthropic_curl_turn(const TurnLoopRequest& request);

}  // namespace zarvo
