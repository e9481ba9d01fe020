// Figures beside their targets, one row each, as both benches print them.
#pragma once

#include <optional>
#include <string>
#include <vector>

std::optional<double> Median(const std::vector<double>& values);
std::optional<double> Highest(const std::vector<double>& values);
// "median (min-max)" in `format`, or "-" for none.
std::string Summary(const std::vector<double>& values, const char* format);
// "met" where `value` is at most `limit`, "missed" above.
std::string Verdict(std::optional<double> value, double limit);
// `value` against `factor` times `base`, with the ratio shown; only the
// ratio where no target applies.
std::string RelativeVerdict(std::optional<double> value, std::optional<double> base, double factor,
                            const char* baseName, bool judged = true);
void PrintRow(const std::string& figure, const std::vector<std::string>& cells,
              const std::string& target, const std::string& verdict);
