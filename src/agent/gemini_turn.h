// The turn loop of model sources that speak the Gemini content-generation
// protocol: its request (address with the key, body) and the reading of its
// streamed chunks into text and function calls, over the shared round
// structure of the curl-streamed turns.
#pragma once

#include <optional>
#include <string>

#include "agent/streaming_curl_turn.h"

namespace zarvo {

// The streaming address: the endpoint of the model with "alt=sse" added.
std::string gemini_stream_url(const ResolvedModelSettings& settings);
// The request of one round.
StreamingCurlRequest gemini_turn_request(const TurnLoopRequest& turn, const CurlTurnRound& round);
// The reader of one response's chunks; it writes the stream summary line
// once the request finished well.
std::unique_ptr<CurlTurnStream> gemini_turn_stream(const AppState& state, StreamedTextPieces& pieces,
                                                   const std::optional<std::string>& session_id,
                                                   const std::string& runtime_mode);

Result<std::string> run_gemini_curl_turn(const TurnLoopRequest& request);

}  // namespace zarvo
