// A street map: a region of the earth by centre and span (spherical Mercator), drawn as a plain grid of the
// tiles of its zoom level in the colours of its type (standard, satellite, hybrid); annotations shown by pin
// views with callouts; the user's position from the device's location managers while it is shown.
#pragma once

#include "Platform/UI/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace device {
class LocationManager;
struct Location;
}

namespace ui {

class Label;

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
};

struct CoordinateSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
};

struct CoordinateRegion {
    Coordinate center;
    CoordinateSpan span;
};

// The region of `latitudinalMetres` north to south and `longitudinalMetres` east to west around the centre.
CoordinateRegion regionMakeWithDistance(Coordinate center, double latitudinalMetres, double longitudinalMetres);

enum class MapType { Standard = 0, Satellite = 1, Hybrid = 2 };

// What the map shows at a place: a coordinate, a title and a subtitle.
class MapAnnotation {
public:
    virtual ~MapAnnotation() = default;
    virtual Coordinate coordinate() const = 0;
    virtual std::string title() const { return {}; }
    virtual std::string subtitle() const { return {}; }
};

// The user's position as an annotation of the map; no location before the first fix.
class MapUserLocation : public MapAnnotation {
public:
    Coordinate coordinate() const override { return location_.value_or(Coordinate{}); }
    std::string title() const override { return "Current Location"; }
    const std::optional<Coordinate>& location() const { return location_; }

private:
    friend class MapView;
    std::optional<Coordinate> location_;
};

// The view of an annotation, its point `centerOffset` away from the annotation's place.
class AnnotationView : public View {
public:
    AnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier);

    const std::shared_ptr<MapAnnotation>& annotation() const { return annotation_; }
    void setAnnotation(std::shared_ptr<MapAnnotation> annotation);
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    bool canShowCallout() const { return canShowCallout_; }
    void setCanShowCallout(bool can) { canShowCallout_ = can; }
    Point centerOffset() const { return centerOffset_; }
    void setCenterOffset(Point offset) { centerOffset_ = offset; }
    bool isSelected() const { return selected_; }
    // Selected with a callout: the title and subtitle in a bubble above the view.
    void setSelected(bool selected, bool animated);
    std::shared_ptr<View> calloutView() const { return callout_; }
    std::string className() const override { return "AnnotationView"; }

private:
    std::shared_ptr<MapAnnotation> annotation_;
    std::string reuseIdentifier_;
    bool canShowCallout_ = false;
    bool selected_ = false;
    Point centerOffset_;
    std::shared_ptr<View> callout_;
};

enum class PinColor { Red, Green, Purple };

// A pin whose needle stands on the annotation's place; it may drop in from above when shown.
class PinAnnotationView : public AnnotationView {
public:
    PinAnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier);
    PinColor pinColor() const { return pinColor_; }
    void setPinColor(PinColor color);
    bool animatesDrop() const { return animatesDrop_; }
    void setAnimatesDrop(bool drops) { animatesDrop_ = drops; }
    void drawRect(gfx::Context& context, const Rect& rect) override;
    std::string className() const override { return "PinAnnotationView"; }

private:
    PinColor pinColor_ = PinColor::Red;
    bool animatesDrop_ = false;
};

class MapView;

class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    // The view of an annotation; none gives the map's own (a red pin, or the dot of the user's position).
    virtual std::shared_ptr<AnnotationView> viewForAnnotation(MapView& /*map*/,
                                                              const std::shared_ptr<MapAnnotation>& /*annotation*/) {
        return nullptr;
    }
    virtual void didUpdateUserLocation(MapView& /*map*/, const MapUserLocation& /*location*/) {}
};

class MapView : public View {
public:
    explicit MapView(const Rect& frame = {});
    ~MapView() override;

    void setDelegate(std::weak_ptr<MapViewDelegate> delegate) { delegate_ = std::move(delegate); }

    MapType mapType() const { return mapType_; }
    void setMapType(MapType type);

    // The region asked for; the map shows all of it, centred, at the scale that fits the view.
    const CoordinateRegion& region() const { return region_; }
    void setRegion(const CoordinateRegion& region, bool animated = false);
    Coordinate centerCoordinate() const { return region_.center; }
    // Points per unit of the Mercator world (0 to 1 across), and the tile level drawn at that scale.
    double worldScale() const;
    int zoomLevel() const;
    // Where the coordinate stands in the view's bounds, and back.
    Point pointForCoordinate(Coordinate coordinate) const;
    Coordinate coordinateForPoint(Point point) const;

    // While shown, the map follows the device's position and tells the delegate of every new one.
    bool showsUserLocation() const { return showsUserLocation_; }
    void setShowsUserLocation(bool shows);
    const std::shared_ptr<MapUserLocation>& userLocation() const { return userLocation_; }

    void addAnnotation(const std::shared_ptr<MapAnnotation>& annotation);
    void removeAnnotation(const std::shared_ptr<MapAnnotation>& annotation);
    const std::vector<std::shared_ptr<MapAnnotation>>& annotations() const { return annotations_; }
    // The view that shows the annotation; none while it is not on the map.
    std::shared_ptr<AnnotationView> viewForAnnotation(const std::shared_ptr<MapAnnotation>& annotation) const;
    std::shared_ptr<AnnotationView> dequeueReusableAnnotationView(const std::string& identifier);
    void selectAnnotation(const std::shared_ptr<MapAnnotation>& annotation, bool animated);
    void deselectAnnotation(const std::shared_ptr<MapAnnotation>& annotation, bool animated);
    std::vector<std::shared_ptr<MapAnnotation>> selectedAnnotations() const;

    void layoutSubviews() override;
    void drawRect(gfx::Context& context, const Rect& rect) override;
    std::string className() const override { return "MapView"; }

private:
    class LocationRelay;
    void locationsUpdated(const device::Location& location);
    std::shared_ptr<AnnotationView> makeView(const std::shared_ptr<MapAnnotation>& annotation);
    void place(AnnotationView& view) const;

    std::weak_ptr<MapViewDelegate> delegate_;
    MapType mapType_ = MapType::Standard;
    CoordinateRegion region_{{0, 0}, {180, 360}};
    bool showsUserLocation_ = false;
    std::shared_ptr<MapUserLocation> userLocation_ = std::make_shared<MapUserLocation>();
    std::shared_ptr<device::LocationManager> locationManager_;
    std::shared_ptr<LocationRelay> relay_;
    std::vector<std::shared_ptr<MapAnnotation>> annotations_;
    std::vector<std::shared_ptr<AnnotationView>> views_;
    std::vector<std::shared_ptr<AnnotationView>> reusable_;
};

} // namespace ui
