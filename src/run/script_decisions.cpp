// script_decisions.cpp -- the view of the run's script decisions.
#include "run/script_decisions.h"

namespace {

const ScriptDecisions kNoDecisions{};
const ScriptDecisions* gDecisions = &kNoDecisions;

}  // namespace

const ScriptDecisions& ScriptDecided() { return *gDecisions; }

void PublishScriptDecisions(const ScriptDecisions* record) {
    gDecisions = record != nullptr ? record : &kNoDecisions;
}
