#include "analyze/svg.h"

#include <algorithm>
#include <cmath>

#include "analyze/format.h"

namespace analyze {

namespace {

constexpr double kWidth = 860, kHeight = 500;
constexpr double kLeft = 80, kTop = 50, kRight = 660, kBottom = 430;
constexpr std::array<const char*, kFunctions> kColors = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728",
                                                         "#9467bd"};

// A step of 1, 2 or 5 times a power of ten giving about `target` ticks.
double TickStep(double range, int target) {
  const double raw = range / target;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / mag;
  return (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * mag;
}

std::string XLabel(double v) {
  return v < 1e9 ? Grouped(v, 0) : Printf("%.3g", v);
}

class Plot {
 public:
  Plot(double xmax, double ylo, double yhi) : xmax_(xmax), ylo_(ylo), yhi_(yhi) {}

  double X(double v) const { return kLeft + (kRight - kLeft) * v / xmax_; }
  double Y(double z) const {
    z = std::clamp(z, ylo_, yhi_);  // infinite z included
    return kBottom - (kBottom - kTop) * (z - ylo_) / (yhi_ - ylo_);
  }

  std::string Axes() const {
    std::string out = Printf(
        "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"none\" stroke=\"black\"/>\n",
        kLeft, kTop, kRight - kLeft, kBottom - kTop);
    const double xs = TickStep(xmax_, 6);
    for (double v = 0; v <= xmax_ * (1 + 1e-9); v += xs) {
      out += Printf("<line x1=\"%.2f\" y1=\"%g\" x2=\"%.2f\" y2=\"%g\" stroke=\"#ddd\"/>\n", X(v),
                    kTop, X(v), kBottom);
      out += Printf("<text x=\"%.2f\" y=\"%g\" font-size=\"11\" text-anchor=\"middle\">%s</text>\n",
                    X(v), kBottom + 16, XLabel(v).c_str());
    }
    const double ys = TickStep(yhi_ - ylo_, 8);
    for (double z = std::ceil(ylo_ / ys) * ys; z <= yhi_ + 1e-9; z += ys) {
      out += Printf("<line x1=\"%g\" y1=\"%.2f\" x2=\"%g\" y2=\"%.2f\" stroke=\"#ddd\"/>\n", kLeft,
                    Y(z), kRight, Y(z));
      out += Printf("<text x=\"%g\" y=\"%.2f\" font-size=\"11\" text-anchor=\"end\">%g</text>\n",
                    kLeft - 6, Y(z) + 4, std::fabs(z) < ys / 2 ? 0.0 : z);
    }
    // The verdict's thresholds, and the ideal.
    for (double z : {-3.0, 0.0, 3.0}) {
      out += Printf("<line x1=\"%g\" y1=\"%.2f\" x2=\"%g\" y2=\"%.2f\" stroke=\"#666\"%s/>\n",
                    kLeft, Y(z), kRight, Y(z), z == 0 ? "" : " stroke-dasharray=\"6 4\"");
    }
    out += Printf(
        "<text x=\"%g\" y=\"%g\" font-size=\"13\" text-anchor=\"middle\">KT_derivatives</text>\n",
        (kLeft + kRight) / 2, kBottom + 40);
    out += Printf(
        "<text x=\"%g\" y=\"%g\" font-size=\"13\" text-anchor=\"middle\" "
        "transform=\"rotate(-90 %g %g)\">z of free slots</text>\n",
        kLeft - 50, (kTop + kBottom) / 2, kLeft - 50, (kTop + kBottom) / 2);
    return out;
  }

 private:
  double xmax_, ylo_, yhi_;
};

}  // namespace

std::string Svg(const std::vector<Sample>& samples) {
  double xmax = 0, ylo = -4, yhi = 4;
  for (const Sample& s : samples) {
    xmax = std::max(xmax, static_cast<double>(s.derivatives));
    for (double z : s.z_free) {
      if (std::isfinite(z)) ylo = std::min(ylo, z), yhi = std::max(yhi, z);
    }
  }
  const Plot plot(xmax > 0 ? xmax : 1, ylo, yhi);

  std::string out = Printf(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" "
      "viewBox=\"0 0 %g %g\" font-family=\"sans-serif\">\n"
      "<title>hoppath-analyze: z of free slots</title>\n"
      "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
      "<text x=\"%g\" y=\"30\" font-size=\"15\" text-anchor=\"middle\">"
      "Free slots against an ideal random function (z; dashed: &#177;3)</text>\n",
      kWidth, kHeight, kWidth, kHeight, (kLeft + kRight) / 2);
  out += plot.Axes();
  if (samples.empty()) {
    out += Printf(
        "<text x=\"%g\" y=\"%g\" font-size=\"13\" text-anchor=\"middle\">"
        "no complete report block</text>\n",
        (kLeft + kRight) / 2, (kTop + kBottom) / 2 - 12);
  }
  // A handful of points also get markers, so a single block still shows.
  const bool markers = samples.size() <= 50;
  for (int f = 0; f < kFunctions; ++f) {
    out += Printf("<g stroke=\"%s\" fill=\"%s\">\n<polyline fill=\"none\" points=\"", kColors[f],
                  kColors[f]);
    for (const Sample& s : samples) {
      out += Printf("%.2f,%.2f ", plot.X(static_cast<double>(s.derivatives)), plot.Y(s.z_free[f]));
    }
    out += "\"/>\n";
    if (markers) {
      for (const Sample& s : samples) {
        out += Printf("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"2.5\"/>\n",
                      plot.X(static_cast<double>(s.derivatives)), plot.Y(s.z_free[f]));
      }
    }
    const double ly = kTop + 10 + 22 * f;
    out += Printf("<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke-width=\"3\"/>\n",
                  kRight + 20, ly, kRight + 50, ly);
    out += Printf(
        "<text x=\"%g\" y=\"%g\" font-size=\"12\" stroke=\"none\" fill=\"black\">%s</text>\n",
        kRight + 58, ly + 4, kFunctionNames[f]);
    out += "</g>\n";
  }
  return out + "</svg>\n";
}

}  // namespace analyze
