#pragma once
// The speaker models as their table defines them, written afresh for the tests from the
// Audio-EQ-Cookbook and the bilinear transform with the host's maths library, in transposed
// direct form II (the program runs direct form I): a second reading of the table that shares
// no code with the program's filters.

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace test_support {

class ReferenceSpeaker {
 public:
  // "cone", "piezo" or "lineout".
  explicit ReferenceSpeaker(const std::string& model) {
    const double q = 1 / std::sqrt(2.0);
    if (model == "cone") {
      add_biquad(high_pass(450, 1.2));
      add_first_order(200);
      add_biquad(peak(3'500, 2, 4));
      add_biquad(low_pass(6'000, q));
      gain_ = std::pow(10.0, -3.672 / 20);
    } else if (model == "piezo") {
      add_biquad(high_pass(1'000, q));
      add_biquad(peak(3'000, 4, 12));
      add_biquad(low_pass(6'000, q));
      gain_ = std::pow(10.0, -11.724 / 20);
    } else if (model == "lineout") {
      add_first_order(14.5);
    }
  }

  double next(double x) {
    for (Section& s : sections_) {
      const double y = s.b[0] * x + s.z[0];
      s.z[0] = s.b[1] * x - s.a[1] * y + s.z[1];
      s.z[1] = s.b[2] * x - s.a[2] * y;
      x = y;
    }
    return gain_ * x;
  }

  std::vector<double> filter(const std::vector<double>& in) {
    std::vector<double> out;
    out.reserve(in.size());
    for (const double x : in) out.push_back(next(x));
    return out;
  }

  // |G H(e^jw)| in dB at `hz`.
  double response_db(double hz) const {
    const double w = 2 * std::numbers::pi * hz / rate;
    double magnitude = gain_;
    for (const Section& s : sections_) {
      const auto at = [w](const double(&c)[3]) {
        const double re = c[0] + c[1] * std::cos(w) + c[2] * std::cos(2 * w);
        const double im = -c[1] * std::sin(w) - c[2] * std::sin(2 * w);
        return std::hypot(re, im);
      };
      magnitude *= at(s.b) / at(s.a);
    }
    return 20 * std::log10(magnitude);
  }

 private:
  static constexpr double rate = 48'000;
  struct Section {
    double b[3];
    double a[3];  // a[0] = 1
    double z[2] = {0, 0};
  };
  struct Raw {
    double b0, b1, b2, a0, a1, a2;
  };

  static Raw high_pass(double f0, double q) {
    const double w0 = 2 * std::numbers::pi * f0 / rate;
    const double alpha = std::sin(w0) / (2 * q);
    const double c = std::cos(w0);
    return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
  }
  static Raw low_pass(double f0, double q) {
    const double w0 = 2 * std::numbers::pi * f0 / rate;
    const double alpha = std::sin(w0) / (2 * q);
    const double c = std::cos(w0);
    return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha};
  }
  static Raw peak(double f0, double q, double db) {
    const double w0 = 2 * std::numbers::pi * f0 / rate;
    const double alpha = std::sin(w0) / (2 * q);
    const double a = std::pow(10.0, db / 40);
    const double c = std::cos(w0);
    return {1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a};
  }
  void add_biquad(const Raw& r) {
    sections_.push_back({{r.b0 / r.a0, r.b1 / r.a0, r.b2 / r.a0}, {1, r.a1 / r.a0, r.a2 / r.a0}});
  }
  void add_first_order(double fc) {
    const double k = std::tan(std::numbers::pi * fc / rate);
    sections_.push_back({{1 / (1 + k), -1 / (1 + k), 0}, {1, (k - 1) / (k + 1), 0}});
  }

  std::vector<Section> sections_;
  double gain_ = 1;
};

}  // namespace test_support
