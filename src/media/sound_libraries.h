// The sound libraries a voice recording uses, PulseAudio's client (with its
// simple API) and libsndfile, opened by name the first time a recording
// needs them. Most runs never record; linked into the program, these
// libraries and the codecs behind libsndfile would load at every start and
// sit in the lookup scope of every library the window opens.
#pragma once

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>
#include <sndfile.h>

#include "core/result.h"

namespace zarvo {

// The client functions the recording calls, from "libpulse.so.0" and
// "libpulse-simple.so.0".
struct PulseFunctions {
  decltype(&::pa_strerror) strerror;
  decltype(&::pa_sample_spec_valid) sample_spec_valid;
  decltype(&::pa_frame_size) frame_size;
  decltype(&::pa_mainloop_new) mainloop_new;
  decltype(&::pa_mainloop_free) mainloop_free;
  decltype(&::pa_mainloop_get_api) mainloop_get_api;
  decltype(&::pa_mainloop_prepare) mainloop_prepare;
  decltype(&::pa_mainloop_poll) mainloop_poll;
  decltype(&::pa_mainloop_dispatch) mainloop_dispatch;
  decltype(&::pa_context_new) context_new;
  decltype(&::pa_context_unref) context_unref;
  decltype(&::pa_context_connect) context_connect;
  decltype(&::pa_context_disconnect) context_disconnect;
  decltype(&::pa_context_get_state) context_get_state;
  decltype(&::pa_context_errno) context_errno;
  decltype(&::pa_context_get_server_info) context_get_server_info;
  decltype(&::pa_context_get_source_info_by_name) context_get_source_info_by_name;
  decltype(&::pa_operation_get_state) operation_get_state;
  decltype(&::pa_operation_unref) operation_unref;
  decltype(&::pa_simple_new) simple_new;
  decltype(&::pa_simple_read) simple_read;
  decltype(&::pa_simple_free) simple_free;
};

// The WAV writer's functions, from "libsndfile.so.1".
struct SndfileFunctions {
  decltype(&::sf_open_virtual) open_virtual;
  decltype(&::sf_write_short) write_short;
  decltype(&::sf_close) close;
  decltype(&::sf_strerror) strerror;
};

// Opened once for the rest of the process; the error names the library that
// could not be opened or the function it lacks.
const Result<PulseFunctions>& pulse_functions();
const Result<SndfileFunctions>& sndfile_functions();

}  // namespace zarvo
