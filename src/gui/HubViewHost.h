// What the hub window's modeless companions (past moves, animation control,
// load history chart) ask of the hub view that owns them.
#pragma once

class CHubDoc;
class QWidget;

class IHubViewHost {
public:
    virtual ~IHubViewHost() = default;
    virtual CHubDoc* GetDocument() const = 0;
    // The document's selected sample changed (SelectLoad): set the bar
    // values and redraw, as for a document change with NewLoadSelected.
    virtual void OnNewLoadSelected() = 0;
    // Selects sample 1 and redraws.
    virtual void OnViewFirst() = 0;
    // Selects the following sample and redraws.
    virtual void OnViewNext() = 0;
    // A companion closed itself ("&Close"): the view hides it and keeps it.
    virtual void OnModelessGoodbye(QWidget* companion) = 0;
};
