#include "analyze/svg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analyze/format.h"

namespace hoppath {

namespace {

// A function's rows: its title line, the pairs' panel where the run counted pairs, the free
// slots' panel, the strip of verdicts and the x tick labels, then a gap.
constexpr double kWidth = 820;
constexpr double kLeft = 70, kRight = 800;  // the plot area's sides
constexpr double kTitle = 20, kTall = 100, kShort = 60, kStrip = 9, kTicks = 16, kGap = 16;
constexpr double kBetween = 10;  // between two rows of one function

// Where blocks come closer than this many pixels on the x axis, a stretch of them is drawn as
// one mark, a bar from their lowest z to their highest per verdict: a long run on a log axis
// packs thousands of blocks into its last decades.
constexpr double kBin = 4;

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
constexpr const char* kWeakColor = "#bdbdbd";  // a verdict without power
constexpr const char* kAside = "#9e9e9e";      // free slots' marks where the pairs decide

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
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

// Tick values are multiples of a step: print them without the float's noise.
std::string tick_text(double v, double step) {
  // Adding up steps can leave a tiny value in place of zero, which might otherwise print as
  // "-0.0".
  if (std::fabs(v) < step / 2) return "0";
  // A step of 0.2 needs 1 decimal, 0.05 needs 2. The 1e-9 keeps a rounding error in the logarithm
  // of 0.1 from asking for a second one.
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  return printf_text("%.*f", decimals, v);
}

// Keys per slot on a log axis, from a little below the decade at or below the first block to the
// first of 1, 2 or 5 times a power of ten past the last block by a tenth, so that its mark stands
// clear of the frame. A cumulative z of a random function looks alike at every scale on it.
class log_axis {
 public:
  log_axis(double first, double last) {
    first = std::max(first, 1e-9);
    last = std::max(last, first);
    // A report comes one derivative short of a whole number of keys a slot: 0.99999998 is 1.
    decade_ = std::pow(10.0, std::floor(std::log10(first) + 1e-6));
    lo_ = decade_ / kLeftRoom;
    hi_ = decade_;
    for (int i = 0; hi_ < last * 1.1 && i < 100; ++i) {
      const double mag = std::pow(10.0, std::floor(std::log10(hi_) + 1e-9));
      const double norm = hi_ / mag;
      hi_ = (norm < 1.5 ? 2 : norm < 3 ? 5 : 10) * mag;
    }
  }
  double x(double keys) const {
    return kLeft + (kRight - kLeft) * std::log10(std::max(keys, lo_) / lo_) / std::log10(hi_ / lo_);
  }
  // 1, 2 and 5 times each power of ten inside the axis; labelled: the powers of ten, and the
  // others too where the axis spans two decades or fewer.
  struct tick {
    double keys;
    bool labelled;
  };
  std::vector<tick> ticks() const {
    std::vector<tick> out;
    const bool few = hi_ / decade_ <= 100.0 * 1.0001;
    for (double mag = decade_; mag <= hi_ * 1.0001; mag *= 10) {
      for (double m : {1.0, 2.0, 5.0}) {
        const double v = m * mag;
        if (v <= hi_ * 1.0001) out.push_back({v, m == 1 || few});
      }
    }
    return out;
  }

 private:
  // The axis begins this much below the first decade, so that a block there stands clear
  // of the frame.
  static constexpr double kLeftRoom = 1.15;
  double decade_, lo_, hi_;
};

// "1,000", "0.1": a tick's keys per slot.
std::string keys_text(double v) {
  if (v >= 1) return grouped_fixed(v, 0);
  return tick_text(v, std::pow(10.0, std::floor(std::log10(v) + 1e-9)));
}

// Blocks whose x falls within one kBin-wide column of the plot: a run of consecutive points.
struct stretch {
  size_t first, last;  // indices into the points, last included
  double x;            // where the mark goes: the first point's x in a single, the middle else
};

std::vector<stretch> stretches(const log_axis& a, const std::vector<const point*>& points) {
  std::vector<stretch> out;
  long column = -1;
  for (size_t i = 0; i < points.size(); ++i) {
    const double x = a.x(points[i]->keys_per_slot);
    const long c = static_cast<long>(std::floor((x - kLeft) / kBin));
    if (out.empty() || c != column) {
      out.push_back({i, i, x});
      column = c;
    } else {
      out.back().last = i;
    }
  }
  for (stretch& s : out) {
    if (s.last > s.first) {
      s.x = (a.x(points[s.first]->keys_per_slot) + a.x(points[s.last]->keys_per_slot)) / 2;
    }
  }
  return out;
}

// A panel: a frame with the band an ideal function stays in, z on its own linear scale.
class panel {
 public:
  panel(const log_axis& a, double top, double height, double ylo, double yhi)
      : a_(a), top_(top), height_(height), ylo_(ylo), yhi_(yhi) {}

  double y(double z) const {
    z = std::clamp(z, ylo_, yhi_);  // infinite z included
    return top_ + height_ - height_ * (z - ylo_) / (yhi_ - ylo_);
  }

  std::string frame(double ystep, const char* label) const {
    std::string out =
        printf_text("<rect x=\"%g\" y=\"%.2f\" width=\"%g\" height=\"%.2f\" fill=\"#e3f0e3\"/>\n",
                    kLeft, y(3), kRight - kLeft, std::max(y(-3) - y(3), 0.5));
    for (const log_axis::tick& t : a_.ticks()) {
      out += printf_text("<line x1=\"%.2f\" y1=\"%g\" x2=\"%.2f\" y2=\"%g\" stroke=\"%s\"/>\n",
                         a_.x(t.keys), top_, a_.x(t.keys), top_ + height_,
                         t.labelled ? "#ccc" : "#eee");
    }
    for (double z = std::ceil(ylo_ / ystep) * ystep; z <= yhi_ + ystep / 1000; z += ystep) {
      out += printf_text(
          "<line x1=\"%g\" y1=\"%.2f\" x2=\"%g\" y2=\"%.2f\" stroke=\"#ddd\"/>\n"
          "<text class=\"ytick\" x=\"%g\" y=\"%.2f\" font-size=\"10\" "
          "text-anchor=\"end\">%s</text>\n",
          kLeft, y(z), kRight, y(z), kLeft - 5, y(z) + 3.5, tick_text(z, ystep).c_str());
    }
    out += printf_text("<line x1=\"%g\" y1=\"%.2f\" x2=\"%g\" y2=\"%.2f\" stroke=\"#888\"/>\n",
                       kLeft, y(0), kRight, y(0));
    out += printf_text(
        "<rect class=\"frame\" x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"none\" "
        "stroke=\"black\"/>\n",
        kLeft, top_, kRight - kLeft, height_);
    const double mid = top_ + height_ / 2;
    out += printf_text(
        "<text class=\"ylabel\" x=\"16\" y=\"%.2f\" font-size=\"11\" text-anchor=\"middle\" "
        "transform=\"rotate(-90 16 %.2f)\">%s</text>\n",
        mid, mid, label);
    return out;
  }

  // The marks of points (in order of keys), coloured by verdict unless `grey`: a circle or a
  // square per block where blocks stand apart, a bar per verdict over a stretch of them, a
  // line through the stretches' means beneath.
  std::string marks(const std::vector<const point*>& points, double (*z)(const point&), bool grey,
                    bool squares) const {
    std::string out;
    const std::vector<stretch> all = stretches(a_, points);
    if (all.size() > 1) {
      out += printf_text("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1\" points=\"",
                         squares ? "#555" : "#888");
      for (const stretch& s : all) {
        double sum = 0;
        for (size_t i = s.first; i <= s.last; ++i) sum += std::clamp(z(*points[i]), ylo_, yhi_);
        out += printf_text("%.2f,%.2f ", s.x, y(sum / static_cast<double>(s.last - s.first + 1)));
      }
      out += "\"/>\n";
    }
    for (const stretch& s : all) {
      if (s.first == s.last) {
        const point& q = *points[s.first];
        const char* fill = grey ? kAside : q.weak ? kWeakColor : color(q.v);
        if (squares) {
          out += printf_text(
              "<rect class=\"mark\" x=\"%.2f\" y=\"%.2f\" width=\"6\" height=\"6\" fill=\"%s\"/>\n",
              s.x - 3, y(z(q)) - 3, fill);
        } else {
          out +=
              printf_text("<circle class=\"mark\" cx=\"%.2f\" cy=\"%.2f\" r=\"3\" fill=\"%s\"/>\n",
                          s.x, y(z(q)), fill);
        }
        continue;
      }
      // One bar per verdict among the stretch's blocks; verdicts mostly lie apart in z.
      for (verdict v : {verdict::consistent, verdict::too_even, verdict::worse}) {
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        size_t n = 0;
        for (size_t i = s.first; i <= s.last; ++i) {
          if (points[i]->v != v) continue;
          lo = std::min(lo, z(*points[i])), hi = std::max(hi, z(*points[i]));
          ++n;
        }
        if (n == 0) continue;
        const double top = y(hi), bottom = std::max(y(lo), top + 2);
        out += printf_text(
            "<rect class=\"stretch\" data-blocks=\"%zu\" x=\"%.2f\" y=\"%.2f\" width=\"%g\" "
            "height=\"%.2f\" fill=\"%s\"/>\n",
            n, s.x - (kBin - 1) / 2, top - 1, kBin - 1, bottom - top + 2, grey ? kAside : color(v));
      }
    }
    return out;
  }

 private:
  const log_axis& a_;
  double top_, height_, ylo_, yhi_;
};

// The scale of a panel for these z: at least -4..4, so the band shows; data beyond it gets a
// margin, off the frame.
struct scale {
  double lo, hi, step;
};
scale scale_of(const std::vector<const point*>& points, double (*z)(const point&), int ticks) {
  double zmin = 0, zmax = 0;
  for (const point* p : points) {
    if (std::isfinite(z(*p))) zmin = std::min(zmin, z(*p)), zmax = std::max(zmax, z(*p));
  }
  const double margin = 0.06 * (std::max(zmax, 4.0) - std::min(zmin, -4.0));
  const double lo = std::min(-4.0, zmin - margin), hi = std::max(4.0, zmax + margin);
  const double step = tick_step(hi - lo, ticks);
  return {std::floor(lo / step) * step, std::ceil(hi / step) * step, step};
}

double pairs_z(const point& p) {
  return p.z_pairs;
}
double free_z(const point& p) {
  return p.z_free;
}

// Leaves the svg element open; the caller appends the closing tag. The leading "<?xml" is also one
// of the openings replacement::open accepts, so an earlier plot can be replaced.
std::string header(double height) {
  return printf_text(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" "
      "viewBox=\"0 0 %g %g\" font-family=\"sans-serif\">\n"
      "<title>hoppath-analyze: z against an ideal random function</title>\n"
      "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
      kWidth, height, kWidth, height);
}

// The strip of a function's verdicts, one block or one stretch of blocks a column: a stretch
// split from the top in the share of each verdict it holds, worse first.
std::string verdict_strip(const log_axis& a, const std::vector<const point*>& points, double top) {
  std::string out =
      printf_text("<text x=\"%g\" y=\"%.2f\" font-size=\"9\" text-anchor=\"end\">verdict</text>\n",
                  kLeft - 5, top + kStrip - 1.5);
  struct kind {
    const char* fill;
    bool (*is)(const point&);
  };
  const kind kinds[] = {
      {color(verdict::worse), [](const point& p) { return !p.weak && p.v == verdict::worse; }},
      {color(verdict::too_even),
       [](const point& p) { return !p.weak && p.v == verdict::too_even; }},
      {color(verdict::consistent),
       [](const point& p) { return !p.weak && p.v == verdict::consistent; }},
      {kWeakColor, [](const point& p) { return p.weak; }},
  };
  // Neighbouring stretches all of one kind are one bar: a long run's strip is mostly that.
  struct bar {
    double x0, x1, y, h;
    const char* fill;
    size_t count;
    bool whole;  // a stretch's only kind
  };
  std::vector<bar> bars;
  for (const stretch& s : stretches(a, points)) {
    const double n = static_cast<double>(s.last - s.first + 1);
    double y = top;
    for (const kind& k : kinds) {
      size_t count = 0;
      for (size_t i = s.first; i <= s.last; ++i) count += k.is(*points[i]) ? 1 : 0;
      if (count == 0) continue;
      // A verdict that is there shows, however few of the stretch's blocks have it.
      const double share = kStrip * static_cast<double>(count) / n;
      const double h = k.fill == kWeakColor ? top + kStrip - y : std::max(share, 3.0);
      const bar b = {s.x - kBin / 2,
                     s.x + kBin / 2,
                     y,
                     std::max(std::min(h, top + kStrip - y), 0.0),
                     k.fill,
                     count,
                     s.last > s.first && count == s.last - s.first + 1};
      if (b.whole && !bars.empty() && bars.back().whole && bars.back().fill == b.fill &&
          b.x0 - bars.back().x1 < kBin) {
        bars.back().x1 = b.x1;
        bars.back().count += b.count;
      } else {
        bars.push_back(b);
      }
      y += h;
    }
  }
  for (const bar& b : bars) {
    out += printf_text(
        "<rect class=\"verdict\" data-blocks=\"%zu\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" "
        "height=\"%.2f\" fill=\"%s\"/>\n",
        b.count, b.x0, b.y, b.x1 - b.x0, b.h, b.fill);
  }
  return out + printf_text(
                   "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"none\" "
                   "stroke=\"#888\"/>\n",
                   kLeft, top, kRight - kLeft, kStrip);
}

std::string x_labels(const log_axis& a, double top) {
  std::string out;
  for (const log_axis::tick& t : a.ticks()) {
    if (!t.labelled) continue;
    out += printf_text(
        "<text class=\"xtick\" x=\"%.2f\" y=\"%g\" font-size=\"10\" "
        "text-anchor=\"middle\">%s</text>\n",
        a.x(t.keys), top + 11, keys_text(t.keys).c_str());
  }
  return out;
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
  double first = HUGE_VAL, last = 0;
  bool pairs = false, weak = false;
  for (const function_record& f : s.functions()) {
    for (const point& p : f.points) {
      first = std::min(first, p.keys_per_slot), last = std::max(last, p.keys_per_slot);
      pairs = pairs || p.has_pairs, weak = weak || p.weak;
    }
  }
  const log_axis axis(first, last);
  const double rows =
      kTitle + (pairs ? kTall + kBetween + kShort : kTall) + kBetween + kStrip + kTicks + kGap;
  const double top0 = 88;
  const double height = top0 + rows * static_cast<double>(s.functions().size()) + 24;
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
  if (pairs || weak) {
    std::string key;
    double kx = kLeft;
    if (pairs) {
      key += printf_text(
          "<circle cx=\"%g\" cy=\"59\" r=\"4\" fill=\"%s\"/>"
          "<text x=\"%g\" y=\"62\" font-size=\"12\">free slots where the pairs decide</text>\n",
          kx + 3, kAside, kx + 11);
      kx += 230;
    }
    if (weak) {
      key += printf_text(
          "<rect x=\"%g\" y=\"55\" width=\"8\" height=\"8\" fill=\"%s\"/>"
          "<text x=\"%g\" y=\"62\" font-size=\"12\">weak: fewer than %.0f slots expected "
          "free, the test without power</text>\n",
          kx, kWeakColor, kx + 12, kWeakFreeSlots);
    }
    out += key;
  }
  out += printf_text(
      "<text x=\"%g\" y=\"78\" font-size=\"11\" fill=\"#555\">a mark per block, a bar per "
      "verdict over a stretch of blocks too close to tell apart</text>\n",
      kLeft);

  for (size_t i = 0; i < s.functions().size(); ++i) {
    const function_record& f = s.functions()[i];
    const point* stand = f.last_standing();
    const std::string last_z =
        stand == nullptr
            ? std::string("no verdict that is not weak")
            : printf_text("last z%s %+.2f%s", stand->has_pairs ? " of pairs" : "", stand->z(),
                          stand == &f.points.back() ? "" : " (before the weak blocks)");
    const std::string weak_count =
        f.weak == 0 ? "" : printf_text(", %llu weak", static_cast<unsigned long long>(f.weak));
    const std::string counts = printf_text(
        "  %s; blocks: %llu consistent, %llu too even, %llu worse%s", last_z.c_str(),
        static_cast<unsigned long long>(f.consistent), static_cast<unsigned long long>(f.too_even),
        static_cast<unsigned long long>(f.worse), weak_count.c_str());
    double top = top0 + rows * static_cast<double>(i);
    out += printf_text("<g class=\"function\" data-name=\"%s\">\n", escaped(f.name).c_str());
    out += printf_text(
        "<text x=\"%g\" y=\"%g\" font-size=\"%.1f\"><tspan font-weight=\"bold\">%s</tspan>"
        "%s</text>\n",
        kLeft, top + 14, fitted(f.name + counts, 13, kRight - kLeft), escaped(f.name).c_str(),
        counts.c_str());
    top += kTitle;

    std::vector<const point*> all, with_pairs, with_free;
    for (const point& q : f.points) {
      all.push_back(&q);
      if (q.has_pairs) with_pairs.push_back(&q);
      if (!q.free_weak) with_free.push_back(&q);
    }
    if (pairs) {
      const scale sc = scale_of(with_pairs, pairs_z, 4);
      const panel p(axis, top, kTall, sc.lo, sc.hi);
      out += "<g class=\"panel\" data-statistic=\"pairs\">\n";
      out += p.frame(sc.step, "z of pairs");
      out += p.marks(with_pairs, pairs_z, false, true);
      out += "</g>\n";
      top += kTall + kBetween;
    }
    const double tall = pairs ? kShort : kTall;
    const scale sc = scale_of(with_free, free_z, pairs ? 2 : 4);
    const panel p(axis, top, tall, sc.lo, sc.hi);
    out += "<g class=\"panel\" data-statistic=\"free\">\n";
    out += p.frame(sc.step, pairs ? "z free" : "z of free slots");
    // Past its power the free slots' z is left out: drawn, it would read as a perfect fit.
    const point* gone = nullptr;
    for (const point& q : f.points) {
      if (q.free_weak) {
        gone = &q;
        break;
      }
    }
    if (gone != nullptr) {
      const double x = std::max(axis.x(gone->keys_per_slot) - kBin / 2, kLeft);
      out += printf_text(
          "<rect class=\"powerless\" x=\"%.2f\" y=\"%g\" width=\"%.2f\" height=\"%g\" "
          "fill=\"#f2f2f2\"/>\n",
          x, top + 0.5, kRight - x - 0.5, tall - 1);
      const std::string note =
          printf_text("from %s keys a slot fewer than %.0f slots are expected free: not drawn",
                      grouped_fixed(gone->keys_per_slot, gone->keys_per_slot < 10 ? 1 : 0).c_str(),
                      kWeakFreeSlots);
      const double room = kRight - x - 8;
      const double size = fitted(note, 11, std::max(room, 1.0));
      if (size >= 6) {
        out += printf_text(
            "<text class=\"note\" x=\"%.2f\" y=\"%.2f\" font-size=\"%.1f\" "
            "fill=\"#555\">%s</text>\n",
            x + 4, top + tall / 2 + 4, size, note.c_str());
      } else {
        out += printf_text(
            "<text class=\"note\" x=\"%g\" y=\"%.2f\" font-size=\"10\" fill=\"#555\" "
            "text-anchor=\"end\">%s</text>\n",
            kRight - 4, top + 12, note.c_str());
      }
    }
    out += p.marks(with_free, free_z, pairs, false);
    out += "</g>\n";
    top += tall + kBetween;
    out += verdict_strip(axis, all, top);
    top += kStrip;
    out += x_labels(axis, top);
    out += "</g>\n";
  }
  out += printf_text(
      "<text x=\"%g\" y=\"%g\" font-size=\"13\" text-anchor=\"middle\">keys per slot (n/m), on "
      "a log scale; z = (%s) / sd</text>\n",
      (kLeft + kRight) / 2, height - 10,
      pairs ? "pairs &#8722; ideal pairs, or free slots &#8722; ideal free"
            : "free slots &#8722; ideal free");
  return out + "</svg>\n";
}

}  // namespace hoppath
