// The home page's visit counter. Two cookies, kept for 30 days, hold the
// number of visits and the time of the last visit.
var kxVisitNumber = 0;
var kxKeepDays = 30;

function kxReadCookie(name) {
    var pairs = document.cookie.split(";");
    for (var i = 0; i < pairs.length; i++) {
        var pair = pairs[i].replace(/^\s+/, "");
        if (pair.indexOf(name + "=") === 0)
            return decodeURIComponent(pair.substring(name.length + 1));
    }
    return "";
}

function kxWriteCookie(name, value) {
    var expires = new Date(new Date().getTime() + kxKeepDays * 24 * 60 * 60 * 1000);
    document.cookie = name + "=" + encodeURIComponent(value) + "; expires=" + expires.toUTCString() + "; path=/";
}

// The number of this visit: 1 on the first. Counted once per page, however
// often it is asked.
function Count() {
    if (kxVisitNumber === 0) {
        kxVisitNumber = (parseInt(kxReadCookie("KxVisits"), 10) || 0) + 1;
        kxWriteCookie("KxVisits", String(kxVisitNumber));
    }
    return kxVisitNumber;
}

// The date and time of the previous visit, as text (empty on the first);
// records this visit as the last one.
function When() {
    var previous = kxReadCookie("KxLastVisit");
    kxWriteCookie("KxLastVisit", String(new Date().getTime()));
    var time = parseInt(previous, 10);
    return isNaN(time) ? "" : new Date(time).toLocaleString();
}
