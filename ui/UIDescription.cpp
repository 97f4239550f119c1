/*
 * Parses an XML interface description into named lookup tables and builds view trees from its
 * templates. parse() clears every table and, when the object was made from a resource, reads the
 * source first. It then checks the root element and version, and hands each top-level section to a
 * reader that fills one map; template elements are kept as nodes inside the retained document.
 * createView pushes the caller's controller onto a stack, and createViewFromNode extends that
 * stack with sub-controllers as it recurses, so getController and getTagForName see the innermost
 * controller while views are built. Most lookups treat a null name as the empty string.
 */
#include "ui/UIDescription.h"

#include "ui/Base64.h"
#include "ui/Control.h"
#include "ui/IController.h"
#include "ui/ViewContainer.h"
#include "ui/ViewCreator.h"
#include "ui/ViewSwitchContainer.h"

#include <cstdlib>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace VSTGUI {

// Every map is keyed by the element's "name" attribute, so a later element with the same name
// replaces an earlier one.
struct UIDescription::Impl {
    std::string source;
    bool fromResource{false};
    std::string resourceName;

    // The nodes in templates point into this document, so the document has to stay loaded as long
    // as they are used; clear() resets both.
    pugi::xml_document document;
    std::map<std::string, CColor> colors;
    std::map<std::string, SharedPointer<CBitmap>> bitmaps;
    std::map<std::string, SharedPointer<CFontDesc>> fonts;
    std::map<std::string, SharedPointer<CGradient>> gradients;
    std::map<std::string, int32_t> tags;
    std::map<std::string, UIAttributes> customAttributes;
    std::map<std::string, pugi::xml_node> templates;
    std::map<std::string, UIAttributes> templateAttributes;
    /// Controllers of the views being built, innermost last.
    mutable std::vector<IController*> controllers;

    void clear();
    void readColors(const pugi::xml_node& section);
    void readBitmaps(const pugi::xml_node& section);
    void readFonts(const pugi::xml_node& section);
    void readTags(const pugi::xml_node& section);
    void readGradients(const pugi::xml_node& section);
    void readCustom(const pugi::xml_node& section);
    CView* createViewFromNode(const UIDescription& owner, const pugi::xml_node& node) const;
};

namespace {

// Copies every attribute of one element into a UIAttributes; child elements are not included.
UIAttributes attributesOf(const pugi::xml_node& node) {
    UIAttributes attributes;
    for (const pugi::xml_attribute& a : node.attributes()) attributes.setAttribute(a.name(), a.value());
    return attributes;
}

}  // namespace

// Runs at the start of parse() and again when parsing fails, so a failed parse leaves no entries
// behind from an earlier successful one. The controller stack is left as it is.
void UIDescription::Impl::clear() {
    document.reset();
    colors.clear();
    bitmaps.clear();
    fonts.clear();
    gradients.clear();
    tags.clear();
    customAttributes.clear();
    templates.clear();
    templateAttributes.clear();
}

void UIDescription::Impl::readColors(const pugi::xml_node& section) {
    for (const pugi::xml_node& node : section.children("color")) {
        CColor color;
        // A colour whose rgba string does not parse is skipped, so getColor then falls through to
        // predefined colours and literal parsing for that name.
        if (parseColorString(node.attribute("rgba").value(), color)) colors[node.attribute("name").value()] = color;
    }
}

void UIDescription::Impl::readBitmaps(const pugi::xml_node& section) {
    // A bitmap without decodable PNG data is left out: views that name it draw without it.
    // "path-2x" (any "path-<n>x") names a resource with the same picture at n pixels per unit, for
    // HiDPI screens and large zooms; it is read only when a drawing needs it.
    for (const pugi::xml_node& node : section.children("bitmap")) {
        const pugi::xml_node data = node.child("data");
        // A data element with no encoding attribute counts as base64; any other encoding skips the
        // bitmap.
        if (!data || std::string(data.attribute("encoding").as_string("base64")) != "base64") continue;
        std::vector<uint8_t> bytes;
        if (!base64Decode(data.text().get(), bytes)) continue;
        auto bitmap = CBitmap::createFromPNG(bytes.data(), bytes.size());
        if (!bitmap) continue;
        for (const pugi::xml_attribute& attribute : node.attributes()) {
            const std::string name = attribute.name();
            // The name needs at least one character between "path-" and "x". For "path-2x" the
            // size is 7 and substr(5, 1) is "2", giving scale 2; "path-1.5x" gives substr(5, 3),
            // which is "1.5".
            if (name.size() < 7 || name.compare(0, 5, "path-") != 0 || name.back() != 'x') continue;
            const double scale = std::atof(name.substr(5, name.size() - 6).c_str());
            bitmap->addRepresentation(scale, attribute.value());
        }
        // Stored only after decoding succeeded, so getBitmap returns null for every bitmap skipped
        // above.
        bitmaps[node.attribute("name").value()] = bitmap;
    }
}

void UIDescription::Impl::readFonts(const pugi::xml_node& section) {
    for (const pugi::xml_node& node : section.children("font")) {
        // Bold and italic are OR-ed into one style mask; the size defaults to 12 when the
        // attribute is absent.
        int32_t style = kNormalFace;
        if (node.attribute("bold").as_bool()) style |= kBoldFace;
        if (node.attribute("italic").as_bool()) style |= kItalicFace;
        const char* family = node.attribute("font-name").as_string(kDefaultFontFamily);
        fonts[node.attribute("name").value()] =
            owned(new CFontDesc(family, node.attribute("size").as_double(12.), style));
    }
}

void UIDescription::Impl::readTags(const pugi::xml_node& section) {
    for (const pugi::xml_node& node : section.children("control-tag")) {
        const pugi::xml_attribute tag = node.attribute("tag");
        // A control-tag element without a tag attribute adds nothing, so its name resolves to -1
        // in getTagForName unless a controller overrides it.
        if (tag) tags[node.attribute("name").value()] = tag.as_int(-1);
    }
}

void UIDescription::Impl::readGradients(const pugi::xml_node& section) {
    for (const pugi::xml_node& node : section.children("gradient")) {
        auto gradient = owned(new CGradient);
        // Stops are added in document order, each at its "start" offset (0 when absent); a stop
        // whose colour does not parse is dropped.
        for (const pugi::xml_node& stop : node.children("color-stop")) {
            CColor color;
            if (parseColorString(stop.attribute("rgba").value(), color))
                gradient->addColorStop(stop.attribute("start").as_double(), color);
        }
        gradients[node.attribute("name").value()] = gradient;
    }
}

void UIDescription::Impl::readCustom(const pugi::xml_node& section) {
    for (const pugi::xml_node& node : section.children("attributes"))
        customAttributes[node.attribute("name").value()] = attributesOf(node);
}

UIDescription::UIDescription(const CResourceDescription& resource) : impl(std::make_unique<Impl>()) {
    impl->fromResource = true;
    impl->resourceName = resource.name;
}

UIDescription::UIDescription(const void* xml, size_t size) : impl(std::make_unique<Impl>()) {
    if (xml) impl->source.assign(static_cast<const char*>(xml), size);
}

UIDescription::~UIDescription() = default;

bool UIDescription::parse() {
    impl->clear();
    // A resource is re-read on every parse and overwrites the stored source; a failed read returns
    // false after the tables were already cleared.
    if (impl->fromResource && !readResource(impl->resourceName, impl->source)) return false;
    // load_buffer copies the bytes into the document, so source can change later without affecting
    // the parsed tree.
    const pugi::xml_parse_result result = impl->document.load_buffer(impl->source.data(), impl->source.size());
    const pugi::xml_node root = impl->document.child("vstgui-ui-description");
    // Fails when the XML does not parse, when the root element is missing, or when its version
    // attribute is not exactly "1". Clearing again drops the partly loaded document.
    if (!result || !root || std::string(root.attribute("version").value()) != "1") {
        impl->clear();
        return false;
    }
    // Sections are read in document order and unknown element names are ignored; repeated sections
    // of one kind add to the same map.
    for (const pugi::xml_node& section : root.children()) {
        const std::string name = section.name();
        if (name == "colors") impl->readColors(section);
        else if (name == "bitmaps") impl->readBitmaps(section);
        else if (name == "fonts") impl->readFonts(section);
        else if (name == "control-tags") impl->readTags(section);
        else if (name == "gradients") impl->readGradients(section);
        else if (name == "custom") impl->readCustom(section);
        else if (name == "template") {
            const std::string templateName = section.attribute("name").value();
            impl->templates[templateName] = section;
            impl->templateAttributes[templateName] = attributesOf(section);
        }
    }
    return true;
}

// Builds one view and, recursively, its "view" children. The current controller gets the first
// chance to create the view, and the view creator is the fallback. The attributes are applied to
// whichever view resulted, including one the controller made.
CView* UIDescription::Impl::createViewFromNode(const UIDescription& owner, const pugi::xml_node& node) const {
    const UIAttributes attributes = attributesOf(node);
    IController* controller = controllers.empty() ? nullptr : controllers.back();
    CView* view = controller ? controller->createView(attributes, &owner) : nullptr;
    if (view == nullptr) view = ViewCreator::create(attributes, &owner);
    if (view == nullptr) return nullptr;
    ViewCreator::apply(view, attributes, &owner);
    // A switch container gets the description and controller, and the container check below leaves
    // its children to it.
    if (auto* switchContainer = dynamic_cast<UIViewSwitchContainer*>(view))
        switchContainer->setDescription(const_cast<UIDescription*>(&owner), controller);

    IController* childController = controller;
    // "sub-controller" is honoured only when there is a controller. The view takes the
    // sub-controller and deletes it along with itself, and the sub-controller becomes the
    // controller of this view's children.
    if (const std::string* name = attributes.getAttributeValue("sub-controller"); name && controller) {
        if (IController* sub = controller->createSubController(name->c_str(), &owner)) {
            view->setSubController(sub);
            childController = sub;
        }
    }
    auto* container = dynamic_cast<CViewContainer*>(view);
    if (container && dynamic_cast<UIViewSwitchContainer*>(view) == nullptr) {
        // Pushing the child controller makes getController and getTagForName report it while the
        // children are built. The pop restores the stack for this view's siblings. A child that
        // fails to build is skipped.
        controllers.push_back(childController);
        for (const pugi::xml_node& child : node.children("view")) {
            if (CView* childView = createViewFromNode(owner, child)) container->addView(childView);
        }
        controllers.pop_back();
    }
    // The tag comes last: setting it lets the listener read the value, which needs the range.
    if (auto* control = dynamic_cast<CControl*>(view)) {
        if (const std::string* tagName = attributes.getAttributeValue("control-tag")) {
            const int32_t tag = owner.getTagForName(tagName->c_str());
            // The tag is resolved through getTagForName, so the controller on top of the stack,
            // which is this view's own controller and not its sub-controller, may override it. The
            // listener and tag are set only when the name resolves.
            if (tag != -1) {
                control->setListener(controller ? controller->getControlListener(tagName->c_str()) : nullptr);
                control->setTag(tag);
            }
        }
    }
    // verifyView may return a different view, and that result is what the caller receives.
    if (controller) view = controller->verifyView(view, attributes, &owner);
    return view;
}

// The controller stays on the stack only while the template builds, even though the method is
// const, because the stack is mutable. The template element itself becomes the root view.
CView* UIDescription::createView(UTF8StringPtr templateName, IController* controller) const {
    const auto it = impl->templates.find(templateName ? templateName : "");
    if (it == impl->templates.end()) return nullptr;
    impl->controllers.push_back(controller);
    CView* view = impl->createViewFromNode(*this, it->second);
    impl->controllers.pop_back();
    return view;
}

const UIAttributes* UIDescription::getCustomAttributes(UTF8StringPtr name) const {
    const auto it = impl->customAttributes.find(name ? name : "");
    return it == impl->customAttributes.end() ? nullptr : &it->second;
}

const UIAttributes* UIDescription::getTemplateAttributes(UTF8StringPtr name) const {
    const auto it = impl->templateAttributes.find(name ? name : "");
    return it == impl->templateAttributes.end() ? nullptr : &it->second;
}

CBitmap* UIDescription::getBitmap(UTF8StringPtr name) const {
    const auto it = impl->bitmaps.find(name ? name : "");
    return it == impl->bitmaps.end() ? nullptr : it->second.get();
}

CFontDesc* UIDescription::getFont(UTF8StringPtr name) const {
    const auto it = impl->fonts.find(name ? name : "");
    if (it != impl->fonts.end()) return it->second;
    // Fonts from the description shadow predefined fonts of the same name.
    return name ? getPredefinedFont(name) : nullptr;
}

bool UIDescription::getColor(UTF8StringPtr name, CColor& color) const {
    if (name == nullptr) return false;
    const auto it = impl->colors.find(name);
    if (it != impl->colors.end()) {
        color = it->second;
        return true;
    }
    return getPredefinedColor(name, color) || parseColorString(name, color);
}

CGradient* UIDescription::getGradient(UTF8StringPtr name) const {
    const auto it = impl->gradients.find(name ? name : "");
    return it == impl->gradients.end() ? nullptr : it->second.get();
}

// For example, if "Gain" is registered as 5, a controller on the stack receives ("Gain", 5) and
// its answer wins; with no controller the result is 5. An unknown name passes -1 to the
// controller.
int32_t UIDescription::getTagForName(UTF8StringPtr name) const {
    const auto it = impl->tags.find(name ? name : "");
    const int32_t registered = it == impl->tags.end() ? -1 : it->second;
    IController* controller = getController();
    return controller ? controller->getTagForName(name, registered) : registered;
}

IControlListener* UIDescription::getControlListener(UTF8StringPtr name) const {
    IController* controller = getController();
    return controller ? controller->getControlListener(name) : nullptr;
}

IController* UIDescription::getController() const {
    return impl->controllers.empty() ? nullptr : impl->controllers.back();
}

}  // namespace VSTGUI
