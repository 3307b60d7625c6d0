/*
 * Holds the wavetable catalogue. buildTables appends the built-in and organ tables in a fixed
 * order and asserts the count, the User slot and each table's sample size. getWavetables keeps a
 * single catalogue for the process, and the name list and section runs are derived from it.
 */
namespace dv::wavetable
{
Wavetable::Wavetable (juce::String tableName, int frameCount)
    : name (std::move (tableName)), frames (frameCount),
      samples ((size_t) juce::jmax (0, frameCount) * (size_t) frameLength, 0.0f)
{
    jassert (frameCount >= 0);
}

namespace
{
    std::atomic<int> catalogueBuilds { 0 };
}

int getCatalogueBuildCount() noexcept
{
    return catalogueBuilds.load();
}

std::vector<Wavetable> buildTables()
{
    ++catalogueBuilds;
    std::vector<Wavetable> tables;
    tables.reserve ((size_t) builtInTableCount);

    recipes::appendBuiltInTables (tables);
    organ::appendOrganTables (tables);

    // The parameter layout, the voices and the user slots index the catalogue by
    // position and read rows without bounds checks.
    jassert (tables.size() == (size_t) builtInTableCount);
    jassert (tables[(size_t) userTableIndex].name == "User" && tables[(size_t) userTableIndex].frames == 1);

    for (const auto& table : tables)
    {
        jassert (table.frames >= 1);
        jassert (table.samples.size() == (size_t) table.frames * (size_t) Wavetable::frameLength);
        juce::ignoreUnused (table);
    }
    return tables;
}

const std::vector<Wavetable>& getWavetables()
{
    // Built once; the language's static initialisation makes a second caller wait.
    static const std::vector<Wavetable> tables = buildTables();
    return tables;
}

juce::StringArray getWavetableNames()
{
    // The list is built afresh on every call.
    juce::StringArray names;
    for (const auto& table : getWavetables())
        names.add (table.name);
    return names;
}

const std::vector<WavetableSection>& getWavetableSections()
{
    static const std::vector<WavetableSection> sections = []
    {
        std::vector<WavetableSection> result;
        const auto& tables = getWavetables();

        for (size_t i = 0; i < tables.size(); ++i)
        {
            // Only neighbouring tables merge: sections A, A, B, A give the runs {A, 0, 2}, {B, 2,
            // 1} and {A, 3, 1}.
            if (result.empty() || tables[i].section != result.back().name)
                result.push_back ({ tables[i].section, (int) i, 0 });

            ++result.back().count;
        }

        return result;
    }();
    return sections;
}
}
