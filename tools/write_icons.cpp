// Writes the program's own icon, as the executable embeds it, into an icon theme folder: one PNG
// file per size it holds, SIZExSIZE/apps/NAME.png, so that the desktop shows the same mark at every
// size the window has.
//
//   ob_write_icons --out FOLDER --name NAME

#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include <png.h>

#include "context/window_icon.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  try {
    std::string out, name;
    for (int i = 1; i + 1 < argc; i += 2) {
      const std::string arg = argv[i];
      if (arg == "--out") out = argv[i + 1];
      else if (arg == "--name") name = argv[i + 1];
      else throw std::runtime_error("unknown option " + arg);
    }
    if (argc % 2 != 1 || out.empty() || name.empty()) {
      throw std::runtime_error("usage: ob_write_icons --out FOLDER --name NAME");
    }
    const auto icons = context::default_window_icons();
    if (icons.empty()) throw std::runtime_error("the embedded icon holds no image that decodes");
    for (const host::Icon& icon : icons) {
      const std::string size = std::to_string(icon.width) + "x" + std::to_string(icon.height);
      const fs::path folder = fs::path(out) / size / "apps";
      fs::create_directories(folder);
      const fs::path file = folder / (name + ".png");
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      image.width = icon.width;
      image.height = icon.height;
      image.format = PNG_FORMAT_RGBA;
      if (!png_image_write_to_file(&image, file.c_str(), 0, icon.rgba.data(), 0, nullptr)) {
        throw std::runtime_error("cannot write " + file.string() + ": " + image.message);
      }
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "ob_write_icons: " << e.what() << "\n";
    return 1;
  }
}
