// The webcam page's script. It counts down from the update interval once a
// second, shows the count in the form "myForm", and at zero reloads the
// picture "myCam" from the webcam folder. It also opens the picture in a
// small remote window and can shake the browser window. The server writes
// the webcam folder's address and the interval in place of the placeholders.
var camPictures = "http://192.168.1.20:8080/WebCam/";
var camInterval = Math.max(1, 10);
var camLeft = Math.max(1, 10);
var camTimer = setInterval(camCountDown, 1000);

function camCountDown() {
    camLeft -= 1;
    var form = document.forms["myForm"];
    if (form && form.elements["numberShown"])
        form.elements["numberShown"].value = camLeft;
    if (camLeft > 0)
        return;
    camLeft = camInterval;
    var picture = document.images["myCam"];
    if (picture)
        picture.src = camPictures + "0.jpg?" + new Date().getTime();
}

// Stops the countdown here and shows the picture in its own window.
function openremoteWindow() {
    clearInterval(camTimer);
    window.open("Remote.html", "Remote", "width=340,height=280");
}

// Moves the browser window round in ever smaller circles.
function shakeScreen(times) {
    for (var i = times; i > 0; i--) {
        window.moveBy(0, i);
        window.moveBy(i, 0);
        window.moveBy(0, -i);
        window.moveBy(-i, 0);
    }
    return false;
}
