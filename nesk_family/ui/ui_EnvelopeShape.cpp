/*
 * Gives stages and shapes member-wise equality, so an owner's freshly built shape can be compared
 * with the one a display holds.
 */
namespace ui
{
    bool EnvelopeShape::Stage::operator== (const Stage& other) const
    {
        // Parameters compare by address, and an absent curve differs from any present one, even
        // one equal to the shape's curvature.
        return kind == other.kind
            && name == other.name
            && text == other.text
            && time == other.time
            && level == other.level
            && timeParameter == other.timeParameter
            && levelParameter == other.levelParameter
            && curve == other.curve
            && curveParameter == other.curveParameter;
    }

    bool EnvelopeShape::operator== (const EnvelopeShape& other) const
    {
        return stages == other.stages
            && releaseIndex == other.releaseIndex
            && loopStart == other.loopStart
            && startLevel == other.startLevel
            && curvature == other.curvature
            && releaseFromFull == other.releaseFromFull;
    }
}
