/*
 * Turns stored levelStart and levelEnd events into counts per level and shows them as JSON or as a
 * page. FunnelBuilder takes one event at a time through Add, which updates two parallel vectors,
 * counts and percentages, both indexed by level minus one. Finish comes after the last Add: it
 * works out the medians from the percentages and returns a copy of the counts. FunnelJson and
 * FunnelHtml work on that copy alone, so they need no builder and keep no state.
 */
#include "server/LevelFunnel.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace bl::server {

// Both vectors get their full size here, so Add can index them without growing them, and a level
// nobody played still appears with zero counts.
FunnelBuilder::FunnelBuilder() : _levels(kFunnelLevels), _percents(kFunnelLevels) {
    for (int i = 0; i < kFunnelLevels; ++i) {
        _levels[static_cast<std::size_t>(i)].level = i + 1;
    }
}

void FunnelBuilder::Add(const StoredEvent& event) {
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object, so the check below covers both bad JSON and JSON of another shape.
    const nlohmann::json fields = nlohmann::json::parse(event.fieldsJson, nullptr, false);
    if (!fields.is_object()) {
        return;
    }
    const auto level = fields.find("level");
    // A number written as 3.0 is a float to the parser and is skipped; 3 passes.
    if (level == fields.end() || !level->is_number_integer()) {
        return;
    }
    // Read as 64 bits so that a huge number is not cut down into the valid range before the check.
    // An unsigned value above the signed maximum turns negative and is rejected too.
    const int64_t number = level->get<int64_t>();
    if (number < 1 || number > kFunnelLevels) {
        return;
    }
    const std::size_t i = static_cast<std::size_t>(number - 1);
    LevelCounts& counts = _levels[i];
    if (event.name == "levelStart") {
        ++counts.started;
        return;
    }
    if (event.name != "levelEnd") {
        return;
    }
    const auto outcome = fields.find("outcome");
    if (outcome == fields.end() || !outcome->is_string()) {
        return;
    }
    const std::string& text = outcome->get_ref<const std::string&>();
    if (text == "finished") {
        ++counts.finished;
    } else if (text == "busted") {
        ++counts.busted;
    } else if (text == "failed") {
        ++counts.failed;
    } else {
        // An unknown outcome leaves before its percentage is read, so the median covers just the
        // plays that were counted as ended.
        return;
    }
    const auto percent = fields.find("percent");
    // The percentage is optional: without a usable one the play still counts as ended but has no
    // part in the median.
    if (percent != fields.end() && percent->is_number()) {
        const double value = percent->get<double>();
        if (value >= 0 && value <= 100) {
            // Rounds half up, so 72.5 becomes 73. Adding 0.5 and truncating works because negative
            // values are already excluded.
            _percents[i].push_back(static_cast<int>(value + 0.5));
        }
    }
}

// Sorts the percentages in place and keeps them, so further Adds and another Finish give medians
// over everything so far. A level without percentages keeps an empty median.
std::vector<LevelCounts> FunnelBuilder::Finish() {
    for (std::size_t i = 0; i < _levels.size(); ++i) {
        std::vector<int>& values = _percents[i];
        if (values.empty()) {
            continue;
        }
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        // The median of 40, 55, 90 is 55; of 40 and 55 it is 47.5, where dividing by 2.0 keeps the
        // half.
        _levels[i].medianPercent = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    }
    return _levels;
}

std::string FunnelJson(const std::vector<LevelCounts>& levels) {
    nlohmann::json list = nlohmann::json::array();
    for (const LevelCounts& c : levels) {
        // Each inner pair starts with a string, so the library builds an object from the list. A
        // level without a median gets null rather than 0, which would read as a real result.
        list.push_back(
            {{"level", c.level},
             {"started", c.started},
             {"finished", c.finished},
             {"busted", c.busted},
             {"failed", c.failed},
             {"median_percent", c.medianPercent ? nlohmann::json(*c.medianPercent) : nlohmann::json()}});
    }
    return nlohmann::json{{"levels", list}}.dump();
}

// Draws the chart and then the table from the same counts. Just numbers and fixed text go into the
// markup, so nothing is escaped; a string taken from an event would need escaping.
std::string FunnelHtml(const std::vector<LevelCounts>& levels) {
    // Starting at 1 keeps the scale below from dividing by zero when no level has any plays.
    int64_t top = 1;
    for (const LevelCounts& c : levels) {
        // The tallest bar sets the scale, be it the started bar or the whole stack: 10 started
        // against 6 + 3 + 2 ended gives 11.
        top = std::max({top, c.started, c.finished + c.busted + c.failed});
    }
    // One group per level: started (grey) beside the ended plays stacked as finished, busted, failed.
    constexpr int kWidth = 960, kHeight = 360, kLeft = 48, kBottom = 40, kTop = 16;
    // With 16 levels each group gets 904 / 16 = 56.5 units.
    const double groupWidth = static_cast<double>(kWidth - kLeft - 8) / static_cast<double>(levels.size());
    // The plot is 360 - 40 - 16 = 304 units high, so a top of 152 plays gives 2 units per play.
    const double scale = static_cast<double>(kHeight - kBottom - kTop) / static_cast<double>(top);
    std::string svg;
    char buffer[512];
    std::snprintf(
        buffer, sizeof buffer,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
        "role=\"img\" aria-label=\"Plays per level\">",
        kWidth, kHeight, kWidth, kHeight);
    svg += buffer;
    std::snprintf(buffer, sizeof buffer,
                  "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#444\"/>"
                  "<text x=\"%d\" y=\"%d\" font-size=\"11\" text-anchor=\"end\">%lld</text>"
                  "<text x=\"%d\" y=\"%d\" font-size=\"11\" text-anchor=\"end\">0</text>",
                  kLeft, kHeight - kBottom, kWidth - 8, kHeight - kBottom, kLeft - 4, kTop + 10,
                  static_cast<long long>(top), kLeft - 4, kHeight - kBottom);
    svg += buffer;
    const double base = kHeight - kBottom;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const LevelCounts& c = levels[i];
        // A tenth of the group is left free before the first bar; two bars of 0.38 each then leave
        // 0.14 before the next group.
        const double x = kLeft + groupWidth * static_cast<double>(i) + groupWidth * 0.1;
        const double bar = groupWidth * 0.38;
        const double started = static_cast<double>(c.started) * scale;
        // In SVG y grows downwards and a rectangle starts at its top edge, hence the base line
        // minus the height.
        std::snprintf(
            buffer, sizeof buffer,
            "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#9aa5b1\"><title>Level %d: "
            "%lld started</title></rect>",
            x, base - started, bar, started, c.level, static_cast<long long>(c.started));
        svg += buffer;
        double y = base;
        const struct {
            int64_t count;
            const char* colour;
            const char* what;
        } stack[] = {{c.finished, "#2e8540", "finished"},
                     {c.busted, "#d4a017", "busted"},
                     {c.failed, "#c0392b", "failed"}};
        for (const auto& part : stack) {
            const double h = static_cast<double>(part.count) * scale;
            // Moving up before drawing puts each part on top of the one before; the order of the
            // array is the order from the base line up.
            y -= h;
            std::snprintf(buffer, sizeof buffer,
                          "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" "
                          "fill=\"%s\"><title>Level %d: %lld "
                          "%s</title></rect>",
                          x + bar, y, bar, h, part.colour, c.level, static_cast<long long>(part.count),
                          part.what);
            svg += buffer;
        }
        // Centred where the two bars of the group meet.
        std::snprintf(buffer, sizeof buffer,
                      "<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\" text-anchor=\"middle\">%d</text>",
                      x + bar, base + 16, c.level);
        svg += buffer;
    }
    std::snprintf(
        buffer, sizeof buffer,
        "<text x=\"%d\" y=\"%d\" font-size=\"12\">Level (grey: started; green, yellow, red: finished, "
        "busted, failed)</text></svg>",
        kLeft, kHeight - 6);
    svg += buffer;

    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Bottleline: levels</title>"
        "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
        "td,th{border:1px solid #ccc;padding:4px 10px;text-align:right}</style></head><body>"
        "<h1>Levels</h1><p>From the analytics events of the players who opted in.</p>";
    html += svg;
    html += "<table><tr><th>Level</th><th>Started</th><th>Finished</th><th>Busted</th><th>Failed</th>"
            "<th>Median %</th></tr>";
    for (const LevelCounts& c : levels) {
        std::snprintf(buffer, sizeof buffer,
                      "<tr><td>%d</td><td>%lld</td><td>%lld</td><td>%lld</td><td>%lld</td><td>", c.level,
                      static_cast<long long>(c.started), static_cast<long long>(c.finished),
                      static_cast<long long>(c.busted), static_cast<long long>(c.failed));
        html += buffer;
        if (c.medianPercent) {
            // Prints 55 and 47.5 without trailing zeros.
            std::snprintf(buffer, sizeof buffer, "%g", *c.medianPercent);
            html += buffer;
        } else {
            html += "&ndash;";
        }
        html += "</td></tr>";
    }
    html += "</table></body></html>\n";
    return html;
}

} // namespace bl::server
