#include "analyze/svg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analyze/format.h"

namespace hoppath {

namespace {

// A panel: its title line, the plot area, the x tick labels, a gap.
constexpr double kWidth = 820;
constexpr double kLeft = 70, kRight = 800;  // the plot area's sides
constexpr double kTop = 70;                 // the first panel's top
constexpr double kTitle = 20, kArea = 100, kTicks = 18, kGap = 14;
constexpr double kPanel = kTitle + kArea + kTicks + kGap;

// Markers by verdict; the line joining a function's blocks stays grey.
const char* color(verdict v) {
  switch (v) {
    case verdict::worse:
      return "#c62828";
    case verdict::too_even:
      return "#1565c0";
    case verdict::consistent:
      break;
  }
  return "#2e7d32";
}

// A step of 1, 2 or 5 times a power of ten giving about `target` ticks over range.
double tick_step(double range, int target) {
  const double raw = range / target;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / mag;
  return (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * mag;
}

// The font size at which text fits in `room` pixels, `size` at most. Sans-serif glyphs average
// about 0.45 of their size in width (0.43 measured in headless Chromium for these titles);
// 0.52 leaves a margin for wide glyphs and bold.
double fitted(const std::string& text, double size, double room) {
  const double wide = 0.52 * static_cast<double>(text.size());
  return wide * size <= room ? size : room / wide;
}

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

// Tick values are multiples of a step: print them without the float's noise.
std::string tick_text(double v, double step) {
  if (std::fabs(v) < step / 2) return "0";
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  return printf_text("%.*f", decimals, v);
}

class panel {
 public:
  panel(double top, double xmax, double ylo, double yhi)
      : top_(top + kTitle), xmax_(xmax), ylo_(ylo), yhi_(yhi) {}

  double x(double v) const { return kLeft + (kRight - kLeft) * v / xmax_; }
  double y(double z) const {
    z = std::clamp(z, ylo_, yhi_);  // infinite z included
    return top_ + kArea - kArea * (z - ylo_) / (yhi_ - ylo_);
  }

  std::string frame(double xstep, double ystep) const {
    // The band an ideal function stays in, then the grid, then the frame over both.
    std::string out =
        printf_text("<rect x=\"%g\" y=\"%.2f\" width=\"%g\" height=\"%.2f\" fill=\"#e3f0e3\"/>\n",
                    kLeft, y(3), kRight - kLeft, std::max(y(-3) - y(3), 0.5));
    for (double v = 0; v <= xmax_ + xstep / 1000; v += xstep) {
      out += printf_text(
          "<line x1=\"%.2f\" y1=\"%g\" x2=\"%.2f\" y2=\"%g\" stroke=\"#ddd\"/>\n"
          "<text x=\"%.2f\" y=\"%g\" font-size=\"10\" text-anchor=\"middle\">%s</text>\n",
          x(v), top_, x(v), top_ + kArea, x(v), top_ + kArea + 13, tick_text(v, xstep).c_str());
    }
    for (double z = std::ceil(ylo_ / ystep) * ystep; z <= yhi_ + ystep / 1000; z += ystep) {
      out += printf_text(
          "<line x1=\"%g\" y1=\"%.2f\" x2=\"%g\" y2=\"%.2f\" stroke=\"#ddd\"/>\n"
          "<text x=\"%g\" y=\"%.2f\" font-size=\"10\" text-anchor=\"end\">%s</text>\n",
          kLeft, y(z), kRight, y(z), kLeft - 5, y(z) + 3.5, tick_text(z, ystep).c_str());
    }
    out += printf_text("<line x1=\"%g\" y1=\"%.2f\" x2=\"%g\" y2=\"%.2f\" stroke=\"#888\"/>\n",
                       kLeft, y(0), kRight, y(0));
    out += printf_text(
        "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"none\" stroke=\"black\"/>\n",
        kLeft, top_, kRight - kLeft, kArea);
    return out;
  }

 private:
  double top_, xmax_, ylo_, yhi_;
};

// A series of one panel: its line, then a marker per block while they stay apart (a long
// run is read from its line). Free-slot points are circles, hollow where weak and grey where
// the pairs decide the verdict; pairs points are squares.
std::string series(const panel& p, const std::vector<point>& points, bool pairs) {
  std::string out;
  if (points.size() > 1) {
    out += printf_text("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.2\" points=\"",
                       pairs ? "#333" : "#777");
    for (const point& q : points) {
      out += printf_text("%.2f,%.2f ", p.x(q.keys_per_slot), p.y(pairs ? q.z_pairs : q.z_free));
    }
    out += "\"/>\n";
  }
  if (points.size() > 200) return out;
  for (const point& q : points) {
    const double x = p.x(q.keys_per_slot);
    if (pairs) {
      out += printf_text("<rect x=\"%.2f\" y=\"%.2f\" width=\"6\" height=\"6\" fill=\"%s\"/>\n",
                         x - 3, p.y(q.z_pairs) - 3, color(q.v));
    } else if (q.weak) {
      out += printf_text(
          "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"3\" fill=\"white\" stroke=\"%s\" "
          "stroke-width=\"1.5\"/>\n",
          x, p.y(q.z_free), color(q.v));
    } else {
      out += printf_text("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"3\" fill=\"%s\"/>\n", x,
                         p.y(q.z_free), q.has_pairs ? "#999" : color(q.v));
    }
  }
  return out;
}

std::string header(double height) {
  return printf_text(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" "
      "viewBox=\"0 0 %g %g\" font-family=\"sans-serif\">\n"
      "<title>hoppath-analyze: z against an ideal random function</title>\n"
      "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
      kWidth, height, kWidth, height);
}

}  // namespace

std::string svg_plot(const summary& s) {
  if (s.blocks() == 0) {
    return header(100) +
           "<text x=\"410\" y=\"45\" font-size=\"15\" text-anchor=\"middle\">"
           "No complete report block in the input, so nothing to plot.</text>\n"
           "<text x=\"410\" y=\"68\" font-size=\"13\" text-anchor=\"middle\">" +
           first_report_text() + ".</text>\n</svg>\n";
  }
  double xmax = 0;
  for (const function_record& f : s.functions()) {
    for (const point& p : f.points) xmax = std::max(xmax, p.keys_per_slot);
  }
  // Room to the right of the last block, so that its points stand clear of the frame.
  const double xstep = tick_step(xmax > 0 ? xmax * 1.04 : 1, 6);
  const double xend = std::max(std::ceil(xmax * 1.04 / xstep), 1.0) * xstep;

  bool pairs = false, weak = false;
  for (const function_record& f : s.functions()) {
    for (const point& p : f.points) pairs = pairs || p.has_pairs, weak = weak || p.weak;
  }
  const double height = kTop + kPanel * static_cast<double>(s.functions().size()) + 30;
  std::string out = header(height);
  const std::string title = std::string("z against an ideal random function, of ") +
                            (pairs ? "colliding pairs and free slots" : "free slots") +
                            ", each panel on its own scale";
  out += printf_text("<text x=\"%g\" y=\"24\" font-size=\"%.1f\">%s</text>\n", kLeft,
                     fitted(title, 15, kWidth - kLeft - 10), title.c_str());
  out += printf_text(
      "<rect x=\"%g\" y=\"36\" width=\"22\" height=\"12\" fill=\"#e3f0e3\"/>"
      "<text x=\"%g\" y=\"46\" font-size=\"12\">|z| &#8804; 3</text>\n",
      kLeft, kLeft + 28);
  // Each verdict's words as wide as they are: "too even: structured, not random" is long.
  double lx = kLeft + 90;
  for (verdict v : {verdict::consistent, verdict::too_even, verdict::worse}) {
    out += printf_text(
        "<circle cx=\"%g\" cy=\"42\" r=\"4\" fill=\"%s\"/>"
        "<text x=\"%g\" y=\"46\" font-size=\"12\">%s</text>\n",
        lx, color(v), lx + 8, verdict_text(v));
    lx += 8 + 0.52 * 12 * static_cast<double>(std::strlen(verdict_text(v))) + 20;
  }
  // What the markers' shapes say, on a line of its own where there is anything to say.
  if (pairs || weak) {
    std::string key;
    double kx = kLeft;
    if (pairs) {
      key += printf_text(
          "<rect x=\"%g\" y=\"56\" width=\"6\" height=\"6\" fill=\"#333\"/>"
          "<text x=\"%g\" y=\"62\" font-size=\"12\">z of colliding pairs (the verdict)</text>\n"
          "<circle cx=\"%g\" cy=\"59\" r=\"4\" fill=\"#999\"/>"
          "<text x=\"%g\" y=\"62\" font-size=\"12\">z of free slots</text>\n",
          kx, kx + 10, kx + 223, kx + 231);
      kx += 340;
    }
    if (weak) {
      key += printf_text(
          "<circle cx=\"%g\" cy=\"59\" r=\"4\" fill=\"white\" stroke=\"#555\" "
          "stroke-width=\"1.5\"/><text x=\"%g\" y=\"62\" font-size=\"12\">weak: fewer than "
          "%.0f slots expected free, the test without power</text>\n",
          kx + 3, kx + 11, kWeakFreeSlots);
    }
    out += key;
  }

  for (size_t i = 0; i < s.functions().size(); ++i) {
    const function_record& f = s.functions()[i];
    // At least -4..4, so the band shows; data beyond it gets a margin, off the frame.
    double zmin = 0, zmax = 0;
    for (const point& p : f.points) {
      for (double z : {p.z_free, p.has_pairs ? p.z_pairs : 0.0}) {
        if (std::isfinite(z)) zmin = std::min(zmin, z), zmax = std::max(zmax, z);
      }
    }
    const double margin = 0.06 * (std::max(zmax, 4.0) - std::min(zmin, -4.0));
    const double lo = std::min(-4.0, zmin - margin), hi = std::max(4.0, zmax + margin);
    const double ystep = tick_step(hi - lo, 4);
    const double top = kTop + kPanel * static_cast<double>(i);
    const panel p(top, xend, std::floor(lo / ystep) * ystep, std::ceil(hi / ystep) * ystep);
    const point* last = f.last_standing();
    const std::string last_z =
        last == nullptr
            ? std::string("no verdict that is not weak")
            : printf_text("last z%s %+.2f%s", last->has_pairs ? " of pairs" : "", last->z(),
                          last == &f.points.back() ? "" : " (before the weak blocks)");
    const std::string weak_count =
        f.weak == 0 ? "" : printf_text(", %llu weak", static_cast<unsigned long long>(f.weak));
    const std::string counts = printf_text(
        "  %s; blocks: %llu consistent, %llu too even, %llu worse%s", last_z.c_str(),
        static_cast<unsigned long long>(f.consistent), static_cast<unsigned long long>(f.too_even),
        static_cast<unsigned long long>(f.worse), weak_count.c_str());
    out += printf_text(
        "<text x=\"%g\" y=\"%g\" font-size=\"%.1f\"><tspan font-weight=\"bold\">%s</tspan>"
        "%s</text>\n",
        kLeft, top + 14, fitted(f.name + counts, 13, kRight - kLeft), escaped(f.name).c_str(),
        counts.c_str());
    out += p.frame(xstep, ystep);
    out += series(p, f.points, false);
    std::vector<point> with_pairs;
    for (const point& q : f.points) {
      if (q.has_pairs) with_pairs.push_back(q);
    }
    out += series(p, with_pairs, true);
  }
  out += printf_text(
      "<text x=\"%g\" y=\"%g\" font-size=\"13\" text-anchor=\"middle\">keys per slot (n/m); "
      "z = (%s) / sd</text>\n",
      (kLeft + kRight) / 2, height - 12,
      pairs ? "pairs &#8722; ideal pairs, or free slots &#8722; ideal free"
            : "free slots &#8722; ideal free");
  return out + "</svg>\n";
}

}  // namespace hoppath
