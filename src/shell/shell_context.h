// The fixed description of the application that the window shell starts
// from: identity, the one main window, the local-file scope, packaging, and
// the embedded front end with the main window's grant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/front_end_assets.h"
#include "shell/shell_access.h"

namespace zarvo {

struct WindowSettings {
  std::string label = "main";
  std::string url = "index.html";
  std::string title = "Ovanta";
  int width = 1180, height = 760;
  int min_width = 1180, min_height = 760;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool file_drop = true;
  bool zoom_hotkeys = false;
  uint8_t background_rgba[4] = {14, 14, 14, 255};
};

struct ShellConfig {
  std::string product_name = "Ovanta";
  std::string version = "2.2.7";
  std::string identifier = "com.zarvo.zarvo";
  std::vector<WindowSettings> windows;
  std::string dev_url = "http://127.0.0.1:1422/";
  std::string front_end_dist = "../dist";
};

struct PackageIdentity {
  std::string display_name = "Ovanta";
  int version_major = 2, version_minor = 2, version_patch = 7;
  std::vector<std::string> authors = {"zarvo"};
  std::string description = "AI content studio for creators & brands";
  std::string package_name = "zarvo";
};

struct ShellContext {
  ShellConfig config;
  PackageIdentity package;
  ShellAccessTable access;
  FrontEndAssetTable front_end;
};

ShellContext generated_shell_context(FrontEndAssetTable front_end);

}  // namespace zarvo
