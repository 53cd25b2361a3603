/*
 * Draws a map as a coloured grid in the Mercator projection and keeps annotation views at their
 * places on it. The region and the bounds together give one scale, from which the grid, the
 * conversions between coordinates and points, and the annotation positions are derived, so a
 * change to either calls for a new layout and a redraw. Annotations and their views are kept in
 * two lists; removed views with a reuse identifier wait in a third until they are dequeued. The
 * user's position arrives through a relay and is shown as one more annotation.
 */
#include "Platform/UI/MapView.h"

#include "Platform/Device/Location.h"
#include "Platform/Graphics/Context.h"
#include "Platform/Graphics/Path.h"
#include "Platform/UI/Label.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ui {

namespace {

constexpr double earthRadius = 6378137.0;
// The length of one degree along a great circle, about 111,319 metres.
constexpr double metresPerDegree = 2 * std::numbers::pi * earthRadius / 360;
// The latitude at which the Mercator world becomes square: mercatorY gives 0 here and 1 at the
// same latitude south.
constexpr double maximumLatitude = 85.05112878;

// The Mercator world from 0 to 1 across, north at 0.
double mercatorX(double longitude) { return (longitude + 180) / 360; }
double mercatorY(double latitude) {
    // The projection runs to infinity at the poles, so latitudes are held to the limit first. The
    // equator gives 0.5.
    double phi = std::clamp(latitude, -maximumLatitude, maximumLatitude) * std::numbers::pi / 180;
    return (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / std::numbers::pi) / 2;
}
// The inverse of mercatorY: 0.5 gives latitude 0, and 0.25 gives about 66.5 degrees north.
double latitudeOfMercatorY(double y) {
    return std::atan(std::sinh(std::numbers::pi * (1 - 2 * y))) * 180 / std::numbers::pi;
}

// The dot of the user's position: blue in a white ring.
class UserLocationView : public AnnotationView {
public:
    explicit UserLocationView(std::shared_ptr<MapAnnotation> annotation)
        : AnnotationView(std::move(annotation), "UserLocation") {
        setFrame({0, 0, 22, 22});
    }
    void drawRect(gfx::Context& context, const Rect&) override {
        context.setFillColor(Color::white());
        // The white disc goes first and the smaller blue one on top, which leaves a ring 3 points
        // wide.
        context.fillEllipse({1, 1, 20, 20});
        context.setFillColor(Color::rgb(0.0, 0.48, 1.0));
        context.fillEllipse({4, 4, 14, 14});
    }
    std::string className() const override { return "UserLocationView"; }
};

// The fill of the map, the lines between quarter tiles and the lines between whole tiles.
struct GridColours {
    Color ground, minor, major;
};

// Hybrid has the ground of Satellite with brighter lines. Standard leaves the switch for the last
// return, which also covers values outside the enumeration.
GridColours coloursFor(MapType type) {
    switch (type) {
    case MapType::Satellite:
        return {Color::rgb(0.22, 0.30, 0.22), Color::rgb(0.26, 0.34, 0.26), Color::rgb(0.33, 0.40, 0.30)};
    case MapType::Hybrid:
        return {Color::rgb(0.22, 0.30, 0.22), Color::rgb(0.28, 0.36, 0.28), Color::rgb(0.96, 0.86, 0.50)};
    case MapType::Standard:
        break;
    }
    return {Color::rgb(0.95, 0.94, 0.91), Color::rgb(0.90, 0.89, 0.86), Color::rgb(0.78, 0.77, 0.74)};
}

} // namespace

CoordinateRegion regionMakeWithDistance(Coordinate center, double latitudinalMetres, double longitudinalMetres) {
    // Degrees of longitude shrink with the cosine of the latitude, so the same distance spans more
    // of them: 1000 metres at 60 degrees north is about 0.009 degrees of latitude but 0.018 of
    // longitude. The lower bound avoids dividing by zero at the poles.
    double cosine = std::max(std::cos(center.latitude * std::numbers::pi / 180), 1e-6);
    return {center, {latitudinalMetres / metresPerDegree, longitudinalMetres / (metresPerDegree * cosine)}};
}

// ---- Annotation views

AnnotationView::AnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier)
    : annotation_(std::move(annotation)), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::clear());
}

void AnnotationView::setAnnotation(std::shared_ptr<MapAnnotation> annotation) {
    annotation_ = std::move(annotation);
    // An open callout shows the old annotation's texts, so it is closed and built again. With a
    // null annotation it just closes.
    if (callout_) {
        setSelected(false, false);
        setSelected(true, false);
    }
}

void AnnotationView::setSelected(bool selected, bool animated) {
    (void)animated;
    // The selection is recorded even where no callout can be shown, since the map asks for it by
    // isSelected().
    selected_ = selected;
    // The old callout goes first in either case, so selecting twice does not stack two of them.
    if (callout_) {
        callout_->removeFromSuperview();
        callout_.reset();
    }
    if (!selected || !canShowCallout_ || !annotation_)
        return;
    auto title = std::make_shared<Label>();
    title->setFont(gfx::Font::boldSystem(15));
    title->setText(annotation_->title());
    auto subtitle = std::make_shared<Label>();
    subtitle->setFont(gfx::Font::system(12));
    subtitle->setTextColor(Color::rgb(0.4, 0.4, 0.4));
    subtitle->setText(annotation_->subtitle());
    constexpr double maximumWidth = 260;
    Size titleSize = title->sizeThatFits({maximumWidth, 20});
    Size subtitleSize = subtitle->sizeThatFits({maximumWidth, 16});
    // The wider of the two texts sets the width, up to 260, plus a margin of 10 on both sides:
    // texts 150 and 90 wide give a bubble of 170.
    double width = std::min(maximumWidth, std::max(titleSize.width, subtitleSize.width)) + 20;
    double height = subtitle->text().empty() ? 36 : 50;
    // Centred over the view and 4 points above it. For a view 20 wide, a bubble 170 by 36 starts
    // at -75, -40, outside the view's own bounds.
    auto bubble = std::make_shared<View>(
        Rect{(bounds().width() - width) / 2, -height - 4, width, height});
    bubble->setBackgroundColor(Color::white());
    bubble->layer().setCornerRadius(8);
    bubble->layer().setShadowOpacity(0.3);
    bubble->layer().setShadowOffset({0, 1});
    bubble->setAccessibilityIdentifier("callout");
    title->setFrame({10, 8, width - 20, 20});
    bubble->addSubview(title);
    if (!subtitle->text().empty()) {
        subtitle->setFrame({10, 28, width - 20, 16});
        bubble->addSubview(subtitle);
    }
    callout_ = bubble;
    addSubview(bubble);
}

PinAnnotationView::PinAnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier)
    : AnnotationView(std::move(annotation), std::move(reuseIdentifier)) {
    // The drawing below uses fixed coordinates within this size, and the centre offset is half its
    // height; the three have to change together.
    setFrame({0, 0, 20, 36});
    // The needle's tip, at the bottom centre, stands on the place.
    setCenterOffset({0, -18});
}

void PinAnnotationView::setPinColor(PinColor color) {
    pinColor_ = color;
    setNeedsDisplay();
}

void PinAnnotationView::drawRect(gfx::Context& context, const Rect&) {
    Color head = pinColor_ == PinColor::Green    ? Color::rgb(0.2, 0.7, 0.25)
                 : pinColor_ == PinColor::Purple ? Color::rgb(0.6, 0.3, 0.8)
                                                 : Color::rgb(0.88, 0.12, 0.12);
    context.setStrokeColor(Color::rgb(0.35, 0.35, 0.35));
    context.setLineWidth(2);
    // The needle is drawn before the head, which covers its upper end down to 16.
    context.strokeLine({10, 14}, {10, 36});
    context.setFillColor(head);
    context.fillEllipse({2, 0, 16, 16});
    context.setFillColor(Color::white().withAlpha(0.7));
    context.fillEllipse({6, 3, 5, 5});
}

// ---- The map

class MapView::LocationRelay : public device::LocationManagerDelegate {
public:
    // The map is held weakly, so listening for locations does not keep it alive.
    explicit LocationRelay(std::weak_ptr<View> map) : map_(std::move(map)) {}
    void didUpdateLocations(device::LocationManager&, const std::vector<device::Location>& locations) override {
        // The cast needs no check, because a relay is made only by a MapView from its own weak
        // pointer; a map that is gone gives null.
        auto map = std::static_pointer_cast<MapView>(map_.lock());
        // Of several locations in one update, only the last is used.
        if (map && !locations.empty())
            map->locationsUpdated(locations.back());
    }

private:
    std::weak_ptr<View> map_;
};

MapView::MapView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    setAccessibilityIdentifier("map");
}

MapView::~MapView() {
    // Location updates would otherwise go on after the map is gone.
    if (locationManager_)
        locationManager_->stopUpdatingLocation();
}

void MapView::setMapType(MapType type) {
    if (type == mapType_)
        return;
    mapType_ = type;
    setNeedsDisplay();
}

void MapView::setRegion(const CoordinateRegion& region, bool animated) {
    (void)animated;
    region_ = region;
    // The grid needs the redraw, and the annotation views get their new places in layoutSubviews.
    setNeedsDisplay();
    setNeedsLayout();
}

// Gives the width of the whole world in points. The smaller of the two possible scales is taken so
// that the region fits both ways. In a 320 by 480 view centred on the equator, 90 by 90 degrees
// spans 0.25 of the world across and about 0.28 down, which allows 1280 and about 1711, so the
// scale is 1280.
double MapView::worldScale() const {
    double width = mercatorX(region_.center.longitude + region_.span.longitudeDelta / 2) -
                   mercatorX(region_.center.longitude - region_.span.longitudeDelta / 2);
    double height = std::abs(mercatorY(region_.center.latitude - region_.span.latitudeDelta / 2) -
                             mercatorY(region_.center.latitude + region_.span.latitudeDelta / 2));
    // A view without a size counts as one point, which keeps the scale above zero for the
    // logarithm and the divisions that use it.
    double w = std::max(bounds().width(), 1.0), h = std::max(bounds().height(), 1.0);
    // Infinity stands for no scale found yet, so a region with one side of zero is scaled by the
    // other.
    double scale = std::numeric_limits<double>::infinity();
    if (width > 0)
        scale = w / width;
    if (height > 0)
        scale = std::min(scale, h / height);
    // A region without extent shows the closest level of tiles.
    return std::isfinite(scale) ? scale : 256.0 * (1 << 20);
}

int MapView::zoomLevel() const {
    // Picks the level at which a tile is at least 128 and less than 256 points wide, within the
    // limits of 0 and 22. A scale of 1280 gives log2(10) = 3.3, so level 3, where a tile is 1280 /
    // 8 = 160 points.
    return std::clamp(static_cast<int>(std::floor(std::log2(worldScale() / 128))), 0, 22);
}

// The region's centre lies in the middle of the bounds, and other places are set off from it by
// their distance in the Mercator world. At a scale of 1280, 45 degrees east of the centre is an
// eighth of the world, or 160 points to the right.
Point MapView::pointForCoordinate(Coordinate coordinate) const {
    double scale = worldScale();
    Rect b = bounds();
    return {b.midX() + (mercatorX(coordinate.longitude) - mercatorX(region_.center.longitude)) * scale,
            b.midY() + (mercatorY(coordinate.latitude) - mercatorY(region_.center.latitude)) * scale};
}

Coordinate MapView::coordinateForPoint(Point point) const {
    double scale = worldScale();
    Rect b = bounds();
    // Undoes pointForCoordinate step by step. The longitude is not wrapped, so a point past the
    // world's edge gives a value beyond 180 degrees.
    double x = mercatorX(region_.center.longitude) + (point.x - b.midX()) / scale;
    double y = mercatorY(region_.center.latitude) + (point.y - b.midY()) / scale;
    return {latitudeOfMercatorY(y), x * 360 - 180};
}

void MapView::drawRect(gfx::Context& context, const Rect& rect) {
    (void)rect;
    GridColours colours = coloursFor(mapType_);
    Rect b = bounds();
    context.setFillColor(colours.ground);
    context.fillRect(b);
    double scale = worldScale();
    // A tile's width as a fraction of the world: one eighth at level 3.
    double tile = 1.0 / std::ldexp(1.0, zoomLevel());
    // The world coordinates of the view's left and top edges, from which the lines are counted.
    double left = mercatorX(region_.center.longitude) - b.width() / 2 / scale;
    double top = mercatorY(region_.center.latitude) - b.height() / 2 / scale;
    // Quarter tiles in the minor colour, tiles in the major one.
    for (int pass = 0; pass < 2; ++pass) {
        // The tile lines come second because the quarter-tile lines also fall on them and would
        // otherwise cover them.
        double step = pass == 0 ? tile / 4 : tile;
        context.setStrokeColor(pass == 0 ? colours.minor : colours.major);
        context.setLineWidth(pass == 0 ? 1 : 2);
        // Starts at the last grid line at or before the edge, so the lines stay fixed to the world
        // when the region moves: with the edge at 0.3 and a step of 0.125, the first is at 0.25.
        for (double x = std::floor(left / step) * step; (x - left) * scale <= b.width(); x += step) {
            // Rounded to whole points so that the lines do not blur by differing amounts.
            double px = b.x() + std::round((x - left) * scale);
            context.strokeLine({px, b.y()}, {px, b.maxY()});
        }
        for (double y = std::floor(top / step) * step; (y - top) * scale <= b.height(); y += step) {
            double py = b.y() + std::round((y - top) * scale);
            context.strokeLine({b.x(), py}, {b.maxX(), py});
        }
    }
}

void MapView::setShowsUserLocation(bool shows) {
    if (shows == showsUserLocation_)
        return;
    showsUserLocation_ = shows;
    if (shows) {
        // The weak pointer is empty unless a shared pointer owns the map, and the relay would then
        // drop its updates.
        relay_ = std::make_shared<LocationRelay>(weak_from_this());
        locationManager_ = device::LocationManager::create();
        // The delegate is set before updates start, so the first location has a receiver. No dot
        // is shown until it arrives.
        locationManager_->setDelegate(relay_);
        locationManager_->startUpdatingLocation();
        return;
    }
    if (locationManager_)
        locationManager_->stopUpdatingLocation();
    locationManager_.reset();
    relay_.reset();
    // Forgetting the position makes the next one count as the first, which is what adds the dot
    // again after the setting is turned back on.
    userLocation_->location_.reset();
    removeAnnotation(userLocation_);
}

void MapView::locationsUpdated(const device::Location& location) {
    // Updates that arrive after the setting is turned off, or that carry a negative accuracy, are
    // dropped.
    if (!showsUserLocation_ || location.horizontalAccuracy < 0)
        return;
    bool first = !userLocation_->location_;
    userLocation_->location_ = Coordinate{location.latitude, location.longitude};
    // The first position adds the annotation, and later ones just move its view.
    if (first)
        addAnnotation(userLocation_);
    else if (auto view = viewForAnnotation(userLocation_))
        place(*view);
    // Told last, when the new position is stored and the dot has been placed.
    if (auto delegate = delegate_.lock())
        delegate->didUpdateUserLocation(*this, *userLocation_);
}

std::shared_ptr<AnnotationView> MapView::makeView(const std::shared_ptr<MapAnnotation>& annotation) {
    std::shared_ptr<AnnotationView> view;
    // The delegate is asked first, for the user's position as well; a null answer gives the
    // default dot or pin.
    if (auto delegate = delegate_.lock())
        view = delegate->viewForAnnotation(*this, annotation);
    if (view)
        return view;
    if (annotation == userLocation_)
        return std::make_shared<UserLocationView>(annotation);
    return std::make_shared<PinAnnotationView>(annotation, "Pin");
}

void MapView::place(AnnotationView& view) const {
    if (!view.annotation())
        return;
    Point at = pointForCoordinate(view.annotation()->coordinate());
    // The offset moves the view so that the right part of it marks the place: a pin for the point
    // 100, 200 is centred at 100, 182, and its tip, 18 lower, is at 200.
    view.setCenter({at.x + view.centerOffset().x, at.y + view.centerOffset().y});
}

void MapView::addAnnotation(const std::shared_ptr<MapAnnotation>& annotation) {
    // Null and annotations already on the map are ignored, so an annotation has at most one entry.
    if (!annotation || std::find(annotations_.begin(), annotations_.end(), annotation) != annotations_.end())
        return;
    annotations_.push_back(annotation);
    auto view = makeView(annotation);
    // A view the delegate took from the reuse list still carries its former annotation, and
    // place() reads the position from it.
    view->setAnnotation(annotation);
    place(*view);
    views_.push_back(view);
    addSubview(view);
    auto pin = std::dynamic_pointer_cast<PinAnnotationView>(view);
    if (pin && pin->animatesDrop()) {
        // The resting place was set by place() above. The pin starts one map height higher and
        // falls to it.
        Point rest = pin->center();
        pin->setCenter({rest.x, rest.y - bounds().height()});
        View::animate(0.3, [pin, rest] { pin->setCenter(rest); });
    }
}

void MapView::removeAnnotation(const std::shared_ptr<MapAnnotation>& annotation) {
    auto found = std::find(annotations_.begin(), annotations_.end(), annotation);
    if (found == annotations_.end())
        return;
    annotations_.erase(found);
    for (auto it = views_.begin(); it != views_.end(); ++it)
        if ((*it)->annotation() == annotation) {
            // Erasing invalidates the iterator, so the view is held here first, and the loop ends
            // after this match.
            auto view = *it;
            views_.erase(it);
            // Takes the callout away too, so a view that is reused does not come back selected.
            view->setSelected(false, false);
            view->removeFromSuperview();
            // A view without an identifier could not be asked for by name, so it is let go.
            if (!view->reuseIdentifier().empty())
                reusable_.push_back(view);
            break;
        }
}

std::shared_ptr<AnnotationView> MapView::viewForAnnotation(const std::shared_ptr<MapAnnotation>& annotation) const {
    for (const auto& view : views_)
        if (view->annotation() == annotation)
            return view;
    return nullptr;
}

std::shared_ptr<AnnotationView> MapView::dequeueReusableAnnotationView(const std::string& identifier) {
    for (auto it = reusable_.begin(); it != reusable_.end(); ++it)
        if ((*it)->reuseIdentifier() == identifier) {
            auto view = *it;
            // Taken off the list, so that the same view is not handed out for two annotations.
            reusable_.erase(it);
            return view;
        }
    return nullptr;
}

void MapView::selectAnnotation(const std::shared_ptr<MapAnnotation>& annotation, bool animated) {
    for (const auto& view : views_) {
        // The other views are deselected in the same pass, so one annotation is selected at a
        // time; one that is not on the map clears the selection.
        bool chosen = view->annotation() == annotation;
        if (chosen != view->isSelected())
            view->setSelected(chosen, animated);
        // Keeps the callout from being covered by neighbouring views. This reorders the subviews,
        // not the list being walked.
        if (chosen)
            bringSubviewToFront(view.get());
    }
}

void MapView::deselectAnnotation(const std::shared_ptr<MapAnnotation>& annotation, bool animated) {
    if (auto view = viewForAnnotation(annotation); view && view->isSelected())
        view->setSelected(false, animated);
}

std::vector<std::shared_ptr<MapAnnotation>> MapView::selectedAnnotations() const {
    std::vector<std::shared_ptr<MapAnnotation>> selected;
    // The result follows the order in which the annotations were added.
    for (const auto& view : views_)
        if (view->isSelected())
            selected.push_back(view->annotation());
    return selected;
}

void MapView::layoutSubviews() {
    View::layoutSubviews();
    setNeedsDisplay();
    // Positions depend on the bounds and the region, so the views are placed anew after a change
    // to either.
    for (const auto& view : views_)
        place(*view);
}

} // namespace ui
