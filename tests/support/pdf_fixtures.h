// PDFs for the PDF rendering tests: pages drawn through cairo's PDF surface, tiny PDFs written
// by hand for boxes cairo cannot make, and encryption by the qpdf command line.
#pragma once

#include <cairo/cairo-pdf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace tavrin::test {

// One page per size (points); each page has a red square in its top-left quarter
// (0..w/2 x 0..h/2 from the top-left corner) on an unpainted (white) page.
inline std::string cairo_pdf(const std::vector<std::pair<double, double>>& pages) {
  std::string out;
  auto write = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  const auto [w0, h0] = pages.front();
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write, &out, w0, h0);
  cairo_t* cr = cairo_create(surface);
  for (const auto& [w, h] : pages) {
    cairo_pdf_surface_set_size(surface, w, h);
    cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    cairo_rectangle(cr, 0.0, 0.0, w / 2, h / 2);
    cairo_fill(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

// A PDF written by hand from its objects (numbered from 1 in order, object 1 the catalog) with
// a correct cross-reference table.
inline std::string hand_pdf_objects(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// A one-page PDF written by hand with the given page dictionary entries (e.g.
// "/MediaBox [0 0 0 792]") and the given content stream (empty unless given).
inline std::string hand_pdf(const std::string& page_entries, const std::string& content = {}) {
  return hand_pdf_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R " + page_entries + " /Contents 4 0 R /Resources << >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  });
}

// A PDF of `pages` A4 pages (objects 3 .. 2 + pages) whose catalog carries `catalog_entries`
// (e.g. "/Outlines 20 0 R"), followed by `extra` objects numbered from 3 + pages.
inline std::string hand_pdf_with(size_t pages, const std::string& catalog_entries,
                                 const std::vector<std::string>& extra = {}) {
  std::string kids;
  for (size_t i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + catalog_entries + " >>",
                                      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>"};
  for (size_t i = 0; i < pages; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << >> >>");
  }
  objects.insert(objects.end(), extra.begin(), extra.end());
  return hand_pdf_objects(objects);
}

// The PDF encrypted with a user password by `qpdf --encrypt`; empty when qpdf fails.
inline std::string encrypted_pdf(const TempDir& dir, const std::string& plain) {
  write_file(dir / "plain.pdf", plain);
  const std::string command = "qpdf --encrypt secret owner 256 -- '" + (dir / "plain.pdf").string() + "' '" +
                              (dir / "locked.pdf").string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return read_file(dir / "locked.pdf");
}

}  // namespace tavrin::test
