/*
 * Compares two settings by loading each text over the built-in settings in its own tree, then
 * walking both trees in step and comparing each node's values as written text. Differences are
 * gathered only when both reads succeed. The trees live just for the call, so the results carry
 * copied strings, not nodes.
 */
#include "presets/PresetDiff.h"
#include "model/Nodes.h"

namespace
{
std::vector<Cnode*> paramNodes (Croot& tree)
{
    std::vector<Cnode*> nodes;
    tree.forEachParamNode ([&nodes] (Cnode* node) { nodes.push_back (node); });
    return nodes;
}

juce::String valuesText (Cnode& node)
{
    char values[64] {};
    node.writeText (values);
    return juce::String (values);
}

// A fresh tree holding the built-in settings with the text read onto it.
PresetReadResult readOntoBuiltins (const juce::String& text, Croot& tree)
{
    tree.buildAddresses();
    readPresetText (builtinSettingsText, tree);
    return readPresetText (text, tree);
}
} // namespace

juce::String NodeDifference::line() const
{
    return address + " " + aValues + "  | " + bValues;
}

std::vector<NodeDifference> differingNodes (Croot& a, Croot& b)
{
    const auto aNodes = paramNodes (a);
    const auto bNodes = paramNodes (b);
    jassert (aNodes.size() == bNodes.size());
    std::vector<NodeDifference> differences;
    // Nodes are paired by position, so both trees must list the same nodes in the same order. The
    // double bound keeps the loop inside the shorter list where jassert is compiled out.
    for (size_t i = 0; i < aNodes.size() && i < bNodes.size(); ++i)
    {
        // Comparing text means that a difference too small to show in the written digits does not
        // count.
        auto aValues = valuesText (*aNodes[i]);
        auto bValues = valuesText (*bNodes[i]);
        if (aValues != bValues)
            differences.push_back ({ aNodes[i]->getAddress(), std::move (aValues), std::move (bValues) });
    }
    return differences;
}

PresetComparison comparePresetTexts (const juce::String& aText, const juce::String& bText)
{
    PresetComparison result;
    Croot aTree, bTree;
    result.a = readOntoBuiltins (aText, aTree);
    result.b = readOntoBuiltins (bText, bTree);
    if (result.bothRead())
        result.differences = differingNodes (aTree, bTree);
    return result;
}

PresetReadResult readPresetTextAlone (const juce::String& text)
{
    Croot scratch;
    return readOntoBuiltins (text, scratch);
}
