// manualgen: typesets the user's manual from its plain-text source into an A4 PDF.
//
//   manualgen SOURCE.txt OUTPUT.pdf
//
// The source is a small markup, one block per paragraph:
//   # Title            the document's title (first page)
//   ## Heading         a section
//   - text             a bullet item
//   | key | text       a row of a two-column table (keys in bold)
//   text               a paragraph; consecutive lines join, a blank line ends it
// Inside any block, **text** is bold. Blocks break across pages line by line;
// a heading stays with the lines that follow it.
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// A4 in points; margins of 2 cm.
const double kPageW = 595.28, kPageH = 841.89, kMargin = 56.7;
const double kTextW = kPageW - 2 * kMargin;
const double kBottom = kPageH - kMargin;
const double kKeyColumn = 190;  // width of a table's key column

enum class Kind { Title, Heading, Bullet, Row, Paragraph };

struct Block {
  Kind kind;
  std::string text;  // for rows, the key
  std::string more;  // for rows, the description
};

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::vector<Block> parse(std::istream& in) {
  std::vector<Block> blocks;
  std::string line;
  bool open = false;  // the last block is a paragraph or bullet that may continue
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty()) {
      open = false;
    } else if (startsWith(line, "## ")) {
      blocks.push_back({Kind::Heading, line.substr(3), ""});
      open = false;
    } else if (startsWith(line, "# ")) {
      blocks.push_back({Kind::Title, line.substr(2), ""});
      open = false;
    } else if (startsWith(line, "| ")) {
      const size_t bar = line.find(" | ", 2);
      blocks.push_back({Kind::Row, trim(line.substr(2, bar == std::string::npos ? std::string::npos : bar - 2)),
                        bar == std::string::npos ? "" : trim(line.substr(bar + 3))});
      open = false;
    } else if (startsWith(line, "- ")) {
      blocks.push_back({Kind::Bullet, line.substr(2), ""});
      open = true;
    } else if (open) {
      blocks.back().text += " " + line;
    } else {
      blocks.push_back({Kind::Paragraph, line, ""});
      open = true;
    }
  }
  return blocks;
}

// Plain text to pango markup: escapes, then **bold**.
std::string markup(const std::string& text) {
  std::string out;
  bool bold = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      out += bold ? "</b>" : "<b>";
      bold = !bold;
      ++i;
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  if (bold) out += "</b>";
  return out;
}

class Writer {
 public:
  explicit Writer(cairo_t* cr) : cr_(cr) {}

  void block(const Block& b, const Block* next) {
    switch (b.kind) {
      case Kind::Title: text(b.text, "DejaVu Sans Bold 22", kMargin, kTextW, 0.10, 0, 10); break;
      case Kind::Heading:
        keepWithNext(next);
        text(b.text, "DejaVu Sans Bold 14", kMargin, kTextW, 0.12, 12, 5);
        break;
      case Kind::Bullet: bullet(b.text); break;
      case Kind::Row: row(b.text, b.more); break;
      case Kind::Paragraph:
        text(b.text, kBody, kMargin, kTextW, 0.0, prev_ == Kind::Bullet || prev_ == Kind::Row ? 5 : 0, 6);
        break;
    }
    prev_ = b.kind;
  }

  void finish() { footer(); }

 private:
  static constexpr const char* kBody = "DejaVu Sans 9.5";

  PangoLayout* layout(const std::string& text, const char* font, double width) {
    PangoLayout* l = pango_cairo_create_layout(cr_);
    PangoFontDescription* desc = pango_font_description_from_string(font);
    pango_layout_set_font_description(l, desc);
    pango_font_description_free(desc);
    pango_layout_set_width(l, (int)(width * PANGO_SCALE));
    pango_layout_set_wrap(l, PANGO_WRAP_WORD);
    pango_layout_set_spacing(l, (int)(2.5 * PANGO_SCALE));
    pango_layout_set_markup(l, markup(text).c_str(), -1);
    return l;
  }

  double height(const std::string& text, const char* font, double width) {
    PangoLayout* l = layout(text, font, width);
    PangoRectangle r;
    pango_layout_get_extents(l, nullptr, &r);
    g_object_unref(l);
    return r.height / (double)PANGO_SCALE;
  }

  // A heading needs room for itself and the first lines after it.
  void keepWithNext(const Block* next) {
    const double need = 60 + (next ? std::min(40.0, height(next->text, kBody, kTextW)) : 0);
    if (y_ + need > kBottom) newPage();
  }

  void newPage() {
    footer();
    cairo_show_page(cr_);
    ++page_;
    y_ = kMargin;
  }

  void footer() {
    char num[32];
    std::snprintf(num, sizeof num, "%d", page_);
    PangoLayout* l = layout(std::string("Zq-Vexel User's Manual \xE2\x80\x94 ") + num, "DejaVu Sans 8", kTextW);
    pango_layout_set_alignment(l, PANGO_ALIGN_CENTER);
    cairo_set_source_rgb(cr_, 0.45, 0.45, 0.45);
    cairo_move_to(cr_, kMargin, kPageH - kMargin / 2 - 8);
    pango_cairo_show_layout(cr_, l);
    g_object_unref(l);
  }

  // Sets the text line by line from the current position, breaking pages as
  // needed; atFirst runs with the first line's baseline once its page is known
  // (for a bullet or a key set beside that line).
  void lines(PangoLayout* l, double x, double gray, const std::function<void(double)>& atFirst = nullptr) {
    PangoLayoutIter* it = pango_layout_get_iter(l);
    bool first = true;
    double top = 0;
    do {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(it, nullptr, &logical);
      const double lineTop = logical.y / (double)PANGO_SCALE, lineH = logical.height / (double)PANGO_SCALE;
      if (first) top = lineTop;
      if (y_ + (lineTop - top) + lineH > kBottom) {
        newPage();
        top = lineTop;
      }
      const double baseline = y_ + (pango_layout_iter_get_baseline(it) / (double)PANGO_SCALE - top);
      if (first && atFirst) atFirst(baseline);
      first = false;
      cairo_set_source_rgb(cr_, gray, gray, gray);
      cairo_move_to(cr_, x, baseline);
      pango_cairo_show_layout_line(cr_, pango_layout_iter_get_line_readonly(it));
      if (!pango_layout_iter_next_line(it)) {
        y_ += (lineTop - top) + lineH;
        break;
      }
    } while (true);
    pango_layout_iter_free(it);
  }

  void text(const std::string& t, const char* font, double x, double width, double gray, double before, double after) {
    y_ += before;
    PangoLayout* l = layout(t, font, width);
    lines(l, x, gray);
    g_object_unref(l);
    y_ += after;
  }

  void bullet(const std::string& t) {
    PangoLayout* l = layout(t, kBody, kTextW - 14);
    lines(l, kMargin + 14, 0.0, [this](double baseline) {
      cairo_set_source_rgb(cr_, 0, 0, 0);
      // A dot of its own: the text set before left its start in the path,
      // and the arc would be joined to it by a line.
      cairo_new_path(cr_);
      cairo_arc(cr_, kMargin + 5, baseline - 3.2, 1.6, 0, 2 * G_PI);
      cairo_fill(cr_);
    });
    g_object_unref(l);
    y_ += 4;
  }

  // The key (bold, left column) stands on the description's first baseline.
  void row(const std::string& key, const std::string& description) {
    PangoLayout* k = layout("**" + key + "**", kBody, kKeyColumn - 8);
    PangoLayout* d = layout(description, kBody, kTextW - kKeyColumn);
    double keyBottom = 0;
    lines(d, kMargin + kKeyColumn, 0.0, [&](double baseline) {
      const double top = baseline - pango_layout_get_baseline(k) / (double)PANGO_SCALE;
      PangoRectangle r;
      pango_layout_get_extents(k, nullptr, &r);
      cairo_set_source_rgb(cr_, 0, 0, 0);
      cairo_move_to(cr_, kMargin, top);
      pango_cairo_show_layout(cr_, k);
      keyBottom = top + r.height / (double)PANGO_SCALE;
    });
    y_ = std::max(y_, keyBottom) + 3;
    g_object_unref(k);
    g_object_unref(d);
  }

  cairo_t* cr_;
  double y_ = kMargin;
  int page_ = 1;
  Kind prev_ = Kind::Title;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: manualgen SOURCE.txt OUTPUT.pdf\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "manualgen: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<Block> blocks = parse(in);
  cairo_surface_t* surface = cairo_pdf_surface_create(argv[2], kPageW, kPageH);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "Zq-Vexel User's Manual");
  cairo_t* cr = cairo_create(surface);
  Writer writer(cr);
  for (size_t i = 0; i < blocks.size(); ++i) writer.block(blocks[i], i + 1 < blocks.size() ? &blocks[i + 1] : nullptr);
  writer.finish();
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "manualgen: cannot write %s\n", argv[2]);
  return ok ? 0 : 1;
}
