#include "media/sound_libraries.h"

#include "helpers/named_library.h"

namespace zarvo {

namespace {

constexpr const char* kSoundLibrary = "声音库";

Result<PulseFunctions> open_pulse() {
  NamedLibrary pulse("libpulse.so.0", kSoundLibrary);
  NamedLibrary simple("libpulse-simple.so.0", kSoundLibrary);
  PulseFunctions f{};
  pulse.bind(f.strerror, "pa_strerror");
  pulse.bind(f.sample_spec_valid, "pa_sample_spec_valid");
  pulse.bind(f.frame_size, "pa_frame_size");
  pulse.bind(f.mainloop_new, "pa_mainloop_new");
  pulse.bind(f.mainloop_free, "pa_mainloop_free");
  pulse.bind(f.mainloop_get_api, "pa_mainloop_get_api");
  pulse.bind(f.mainloop_prepare, "pa_mainloop_prepare");
  pulse.bind(f.mainloop_poll, "pa_mainloop_poll");
  pulse.bind(f.mainloop_dispatch, "pa_mainloop_dispatch");
  pulse.bind(f.context_new, "pa_context_new");
  pulse.bind(f.context_unref, "pa_context_unref");
  pulse.bind(f.context_connect, "pa_context_connect");
  pulse.bind(f.context_disconnect, "pa_context_disconnect");
  pulse.bind(f.context_get_state, "pa_context_get_state");
  pulse.bind(f.context_errno, "pa_context_errno");
  pulse.bind(f.context_get_server_info, "pa_context_get_server_info");
  pulse.bind(f.context_get_source_info_by_name, "pa_context_get_source_info_by_name");
  pulse.bind(f.operation_get_state, "pa_operation_get_state");
  pulse.bind(f.operation_unref, "pa_operation_unref");
  simple.bind(f.simple_new, "pa_simple_new");
  simple.bind(f.simple_read, "pa_simple_read");
  simple.bind(f.simple_free, "pa_simple_free");
  if (!pulse.failure().empty()) return Error{pulse.failure()};
  if (!simple.failure().empty()) return Error{simple.failure()};
  return f;
}

Result<SndfileFunctions> open_sndfile() {
  NamedLibrary sndfile("libsndfile.so.1", kSoundLibrary);
  SndfileFunctions f{};
  sndfile.bind(f.open_virtual, "sf_open_virtual");
  sndfile.bind(f.write_short, "sf_write_short");
  sndfile.bind(f.close, "sf_close");
  sndfile.bind(f.strerror, "sf_strerror");
  if (!sndfile.failure().empty()) return Error{sndfile.failure()};
  return f;
}

}  // namespace

const Result<PulseFunctions>& pulse_functions() {
  static const Result<PulseFunctions> functions = open_pulse();
  return functions;
}

const Result<SndfileFunctions>& sndfile_functions() {
  static const Result<SndfileFunctions> functions = open_sndfile();
  return functions;
}

}  // namespace zarvo
