/*
 * Turns lists of measurements into the text cells of a table and prints its rows. A missing figure
 * travels as nullopt from Median or Highest into the verdict functions, which answer "not
 * measured", while Summary shows "-" for an empty list. PrintRow takes finished strings and only
 * pads them into columns.
 */
#include "report.h"

#include <algorithm>
#include <cstdio>

#include "process.h"

std::optional<double> Median(const std::vector<double>& values) {
    if (values.empty()) {
        return std::nullopt;
    }
    return Quantile(values, 0.5);
}

std::optional<double> Highest(const std::vector<double>& values) {
    if (values.empty()) {
        return std::nullopt;
    }
    return *std::max_element(values.begin(), values.end());
}

std::string Summary(const std::vector<double>& values, const char* format) {
    if (values.empty()) {
        return "-";
    }
    char text[96];
    // "%.1f" grows into "%.1f (%.1f-%.1f)", so the format must consume exactly one double.
    const std::string pattern = std::string(format) + " (" + format + "-" + format + ")";
    std::snprintf(text, sizeof text, pattern.c_str(), Quantile(values, 0.5),
                  *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()));
    return text;
}

std::string Verdict(std::optional<double> value, double limit) {
    if (!value) {
        return "not measured";
    }
    return *value <= limit ? "met" : "missed";
}

std::string RelativeVerdict(std::optional<double> value, std::optional<double> base, double factor,
                            const char* baseName, bool judged) {
    // A base of zero or less gives no meaningful ratio, and zero would divide by zero.
    if (!value || !base || *base <= 0) {
        return "not measured";
    }
    char text[64];
    // Value 12 on base 10 with factor 1.5 is within 15 and reads "met: 1.2 x " and the base's
    // name.
    std::snprintf(text, sizeof text, "%s%.3g x %s",
                  !judged                    ? ""
                  : *value <= factor * *base ? "met: "
                                             : "missed: ",
                  *value / *base, baseName);
    return text;
}

void PrintRow(const std::string& figure, const std::vector<std::string>& cells,
              const std::string& target, const std::string& verdict) {
    std::printf("%-36s", figure.c_str());
    for (const std::string& cell : cells) {
        std::printf(" %-20s", cell.c_str());
    }
    std::printf(" %-22s %s\n", target.c_str(), verdict.c_str());
}
