/*
 * Turns list indexes and settings text into a run's choices: an index outside a list falls back to
 * no pattern or the whole buffer, and the read-back mode takes a name in any case or a single
 * digit.
 */
#include "fill/fill_choices.h"

#include "frame/settings.h"

#include <algorithm>
#include <cctype>

namespace spylerom::fill {

Pattern PatternAt(int index) {
    return index >= 0 && index < static_cast<int>(kPatternNames.size()) ? static_cast<Pattern>(index)
                                                                        : Pattern::Unchanged;
}

std::int32_t BlockSizeAt(int index) {
    return index >= 0 && index < static_cast<int>(kBlockChoices.size())
               ? kBlockChoices[static_cast<std::size_t>(index)].bytes
               : static_cast<std::int32_t>(kPatternSize);
}

bool TrimEtterFylling() {
    return frame::ReadSettingFlag("STANDARD", "TrimEtterFylling", true);
}

bool VerifyModeNamed(std::string_view name, VerifyMode& mode) {
    for (std::size_t i = 0; i < kVerifyModeNames.size(); ++i) {
        const std::string_view known = kVerifyModeNames[i];
        // Only the given character is lowered, since every known name is lower case; comparing
        // both ranges also needs equal lengths, so "FULL" matches "full" but "fu" matches nothing.
        if (std::equal(name.begin(), name.end(), known.begin(), known.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
            })) {
            mode = static_cast<VerifyMode>(i);
            return true;
        }
    }
    return false;
}

std::string_view VerifyModeName(VerifyMode mode) {
    return kVerifyModeNames[static_cast<std::size_t>(mode)];
}

VerifyMode KontrollEtterFylling() {
    const auto& settings = frame::settingsState().ActiveSettings;
    const std::string* value = settings ? settings->find("STANDARD", "KontrollEtterFylling") : nullptr;
    VerifyMode mode = VerifyMode::Sample;
    // A failed lookup leaves mode at Sample, so a missing value and a known name both return here.
    if (value == nullptr || VerifyModeNamed(*value, mode))
        return mode;
    // "2" gives Full; "3", "10" or "-1" fall through to Sample.
    if (value->size() == 1 && (*value)[0] >= '0' && (*value)[0] <= '2')
        return static_cast<VerifyMode>((*value)[0] - '0');
    return VerifyMode::Sample;
}

} // namespace spylerom::fill
