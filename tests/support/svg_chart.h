#pragma once
// A timeline chart as an SVG reader sees it, parsed with libxml2: each <g> with its class, its
// <title> and its shapes, and the time axis its ticks give (x = origin + seconds x scale), so
// a test can say where a moment of the run is drawn without asking the code that drew it.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

struct SvgShape {
  std::string element;  // rect, line or text
  double x = 0;         // rect x, line x1, text x
  double y = 0;         // rect y, line y1, text y (its baseline)
  double width = 0;     // rect width, line x2 - x1, text textLength
  double height = 0;    // rect height, line y2 - y1
  std::string text;     // a text's characters
  std::string colour;   // rect and text fill, line stroke: "#rrggbb"
};

struct SvgGroup {
  std::string kind;
  std::string title;
  std::vector<SvgShape> shapes;
};

struct SvgChart {
  int width = 0;
  int height = 0;
  std::string view_box;
  std::vector<SvgGroup> groups;
  double origin = 0;  // x of 0 s
  double scale = 0;   // pixels a second

  double x_of(double seconds) const { return origin + seconds * scale; }

  std::vector<const SvgGroup*> of_kind(const std::string& kind) const {
    std::vector<const SvgGroup*> found;
    for (const SvgGroup& g : groups) {
      if (g.kind == kind) found.push_back(&g);
    }
    return found;
  }
};

namespace svg_detail {

inline std::string attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

inline double number(xmlNode* node, const char* name) {
  const std::string text = attribute(node, name);
  return text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
}

inline std::string content(xmlNode* node) {
  xmlChar* value = xmlNodeGetContent(node);
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

inline bool named(xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

}  // namespace svg_detail

// Throws std::runtime_error when the text is not well-formed XML or not an SVG document, or
// when its ticks give no axis.
inline SvgChart read_svg_chart(const std::string& svg) {
  using namespace svg_detail;
  xmlDoc* doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "chart.svg", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) throw std::runtime_error("the SVG is not well-formed XML");
  SvgChart chart;
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root == nullptr || !named(root, "svg") || root->ns == nullptr ||
      xmlStrcmp(root->ns->href, reinterpret_cast<const xmlChar*>("http://www.w3.org/2000/svg")) !=
          0) {
    xmlFreeDoc(doc);
    throw std::runtime_error("the document is not SVG");
  }
  chart.width = static_cast<int>(number(root, "width"));
  chart.height = static_cast<int>(number(root, "height"));
  chart.view_box = attribute(root, "viewBox");
  for (xmlNode* g = root->children; g != nullptr; g = g->next) {
    if (!named(g, "g")) continue;
    SvgGroup group;
    group.kind = attribute(g, "class");
    for (xmlNode* child = g->children; child != nullptr; child = child->next) {
      if (named(child, "title")) {
        group.title = content(child);
      } else if (named(child, "rect")) {
        group.shapes.push_back({"rect",
                                number(child, "x"),
                                number(child, "y"),
                                number(child, "width"),
                                number(child, "height"),
                                {},
                                attribute(child, "fill")});
      } else if (named(child, "line")) {
        group.shapes.push_back({"line",
                                number(child, "x1"),
                                number(child, "y1"),
                                number(child, "x2") - number(child, "x1"),
                                number(child, "y2") - number(child, "y1"),
                                {},
                                attribute(child, "stroke")});
      } else if (named(child, "text")) {
        group.shapes.push_back({"text", number(child, "x"), number(child, "y"),
                                number(child, "textLength"), 0, content(child),
                                attribute(child, "fill")});
      }
    }
    chart.groups.push_back(std::move(group));
  }
  xmlFreeDoc(doc);

  // The axis from the first and the last tick: "N s" and the x of its line.
  std::optional<std::pair<double, double>> first, last;
  for (const SvgGroup* tick : chart.of_kind("tick")) {
    if (tick->shapes.empty()) continue;
    const std::pair<double, double> at{std::strtod(tick->title.c_str(), nullptr),
                                       tick->shapes.front().x};
    if (!first) first = at;
    last = at;
  }
  if (!first || !last || last->first <= first->first) {
    throw std::runtime_error("the SVG has no time axis of two ticks or more");
  }
  chart.scale = (last->second - first->second) / (last->first - first->first);
  chart.origin = first->second - first->first * chart.scale;
  return chart;
}

}  // namespace test_support
