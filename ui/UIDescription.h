// A user-interface description: colours, fonts, bitmaps, tags and view templates in XML.
#pragma once

#include "ui/Base.h"
#include "ui/Bitmap.h"
#include "ui/Color.h"
#include "ui/Resources.h"
#include "ui/UIAttributes.h"

#include <memory>

namespace VSTGUI {

class CView;
class IController;
class IControlListener;

/// The lookups views and controllers use while a description builds views.
class IUIDescription {
public:
    virtual ~IUIDescription() = default;
    virtual CBitmap* getBitmap(UTF8StringPtr name) const = 0;
    /// A named font of the description or a predefined one ("~ NormalFont" …).
    virtual CFontDesc* getFont(UTF8StringPtr name) const = 0;
    /// A named colour, a predefined one ("~ BlackCColor" …) or a literal "#rrggbb[aa]".
    virtual bool getColor(UTF8StringPtr name, CColor& color) const = 0;
    virtual CGradient* getGradient(UTF8StringPtr name) const = 0;
    /// The tag of a control-tag name (the current controller may override it); -1 when unknown.
    virtual int32_t getTagForName(UTF8StringPtr name) const = 0;
    /// The current controller's listener for a control-tag name.
    virtual IControlListener* getControlListener(UTF8StringPtr name) const = 0;
    /// The controller of the views being built, or null.
    virtual IController* getController() const = 0;
};

class UIDescription : public CBaseObject, public IUIDescription {
public:
    /// A description read from a resource (registered bytes or a file) by parse().
    explicit UIDescription(const CResourceDescription& resource);
    /// A description read from memory (copied) by parse().
    UIDescription(const void* xml, size_t size);
    ~UIDescription() override;

    /// Reads the XML; false (and nothing usable) when it is not a description of version 1.
    bool parse();
    /// Builds the view tree of a template; null when there is no such template.
    CView* createView(UTF8StringPtr templateName, IController* controller) const;
    /// The attributes of the custom section of that name (e.g. "Settings"), or null.
    const UIAttributes* getCustomAttributes(UTF8StringPtr name) const;
    /// The attributes of a template's root view (e.g. its "size"), or null.
    const UIAttributes* getTemplateAttributes(UTF8StringPtr name) const;

    CBitmap* getBitmap(UTF8StringPtr name) const override;
    CFontDesc* getFont(UTF8StringPtr name) const override;
    bool getColor(UTF8StringPtr name, CColor& color) const override;
    CGradient* getGradient(UTF8StringPtr name) const override;
    int32_t getTagForName(UTF8StringPtr name) const override;
    IControlListener* getControlListener(UTF8StringPtr name) const override;
    IController* getController() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace VSTGUI
