#pragma once
// What a browser pane asks of a path bar set into its slot (QOBrowserViewController::setPathBar).

class ZKPanePathBar {
public:
    virtual ~ZKPanePathBar() = default;
    virtual void startEditing() = 0;
    virtual void stopEditing() = 0;
    // Whether a tab bar sits directly above it.
    virtual void setHasTabs(bool hasTabs) = 0;
};
