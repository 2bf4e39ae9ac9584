// A cat that chases the visitor's mouse pointer across the page: it walks
// in eight directions, sits down when it has caught up, washes, scratches,
// yawns, falls asleep, and wakes up when the pointer moves away again.
// The server writes the address of the frames' folder in place of the
// placeholder below.
(function () {
    var pictures = "http://192.168.1.20:8080/Images/Neko/";
    var frameNames = ["E00", "E01", "ICON", "N00", "N01", "NE00", "NE01", "NW00", "NW01", "S00", "S01",
                      "SE00", "SE01", "SLEEP00", "SLEEP01", "STOP00", "STOP01", "STOP02", "STOP03",
                      "STOP04", "SW00", "SW01", "W00", "W01", "WAKE00", "WAKE01"];
    var directions = ["E", "SE", "S", "SW", "W", "NW", "N", "NE"];
    // What the cat does once it has caught up, one frame a tick, before it sleeps.
    var restingFrames = ["STOP00", "STOP00", "STOP00", "STOP00", "STOP01", "STOP00", "STOP01", "STOP00",
                         "STOP02", "STOP03", "STOP02", "STOP03", "STOP02", "STOP03", "STOP00", "STOP00",
                         "STOP04", "STOP04", "STOP04", "STOP00"];
    var tickMs = 150, stepPx = 14, nearPx = 20, size = 32;
    var frames = {};
    var cat = null;
    var x = 16, y = 16, targetX = x + size / 2, targetY = y + size / 2;
    var state = "resting", ticks = 0;

    function preload() {
        for (var i = 0; i < frameNames.length; i++) {
            var picture = new Image();
            picture.src = pictures + frameNames[i] + ".gif";
            frames[frameNames[i]] = picture.src;
        }
    }

    function show(name) {
        if (cat.getAttribute("src") !== frames[name])
            cat.setAttribute("src", frames[name]);
        cat.setAttribute("data-frame", name);
    }

    function place() {
        cat.style.left = Math.round(x) + "px";
        cat.style.top = Math.round(y) + "px";
    }

    function heading(dx, dy) {
        var degrees = Math.atan2(dy, dx) * 180 / Math.PI;
        return directions[Math.round(((degrees + 360) % 360) / 45) % 8];
    }

    function changeState(next) {
        state = next;
        ticks = 0;
    }

    function walk(dx, dy, distance) {
        var step = Math.min(stepPx, distance);
        x += dx / distance * step;
        y += dy / distance * step;
        place();
        show(heading(dx, dy) + (ticks % 2 ? "01" : "00"));
    }

    function tick() {
        var dx = targetX - (x + size / 2), dy = targetY - (y + size / 2);
        var distance = Math.sqrt(dx * dx + dy * dy);
        ticks++;
        if (distance > nearPx) {
            if (state === "sleeping")
                changeState("waking");
            if (state === "waking" && ticks <= 4) {
                show(ticks <= 2 ? "WAKE00" : "WAKE01");
                return;
            }
            if (state !== "walking")
                changeState("walking");
            walk(dx, dy, distance);
            return;
        }
        if (state === "walking" || state === "waking")
            changeState("resting");
        if (state === "resting" && ticks <= restingFrames.length) {
            show(restingFrames[ticks - 1]);
            return;
        }
        if (state === "resting")
            changeState("sleeping");
        show(Math.floor(ticks / 4) % 2 ? "SLEEP01" : "SLEEP00");
    }

    function follow(event) {
        targetX = event.pageX;
        targetY = event.pageY;
    }

    function start() {
        cat = document.createElement("img");
        cat.id = "neko";
        cat.alt = "";
        cat.width = size;
        cat.height = size;
        cat.style.position = "absolute";
        cat.style.zIndex = "1000";
        cat.style.pointerEvents = "none";
        preload();
        place();
        show("STOP00");
        document.body.appendChild(cat);
        document.addEventListener("mousemove", follow);
        setInterval(tick, tickMs);
    }

    if (document.readyState === "complete")
        start();
    else
        window.addEventListener("load", start);
})();
