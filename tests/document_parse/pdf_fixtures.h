// PDFs drawn with cairo for the document parsing and indexer tests: letter
// pages of shapes, each with a line of text when asked, so a page either
// reads as text or has to be looked at.
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>

#include <filesystem>
#include <string>

namespace zarvo::testing {

inline void write_shape_pdf(const std::filesystem::path& path, int pages, bool with_text) {
  std::filesystem::create_directories(path.parent_path());
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
  cairo_t* cr = cairo_create(surface);
  for (int p = 0; p < pages; ++p) {
    cairo_set_source_rgb(cr, 0.2, 0.3, 0.8);
    cairo_rectangle(cr, 50, 50, 200, 100 + p * 10);
    cairo_fill(cr);
    if (with_text) {
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_move_to(cr, 72, 300);
      cairo_set_font_size(cr, 18);
      cairo_show_text(cr, ("Hello PDF page " + std::to_string(p + 1)).c_str());
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace zarvo::testing
