// The upload page's script: files chosen in the form "doattach" or dropped
// anywhere on the page are posted one at a time, each in a request of its
// own, and listed with a progress bar and what became of them. One request
// per file keeps each under the server's size limit on its own, shows each
// file's progress and answer apart, and lets one refused file not take the
// others down with it. Without the script, the form posts all the chosen
// files at once.
(function () {
    var form = document.forms["doattach"];
    var uploads = document.getElementById("uploads");
    var list = document.getElementById("uploadList");
    if (!form || !uploads || !list || !window.FormData || !window.DOMParser)
        return;
    var chooser = form.elements["attfile"];
    var waiting = [];
    var sending = false;
    uploads.hidden = false;

    // A row of the list: the name, a progress bar and what became of the file.
    function addRow(file) {
        var row = document.createElement("li");
        var name = document.createElement("span");
        var bar = document.createElement("progress");
        var result = document.createElement("span");
        name.className = "name";
        name.textContent = file.name;
        bar.max = Math.max(file.size, 1);
        bar.value = 0;
        result.className = "result";
        row.appendChild(name);
        row.appendChild(document.createTextNode(" "));
        row.appendChild(bar);
        row.appendChild(document.createTextNode(" "));
        row.appendChild(result);
        list.appendChild(row);
        var upload = { file: file, row: row, bar: bar, result: result };
        settle(upload, "waiting", "waiting");
        return upload;
    }

    function settle(upload, state, text) {
        upload.row.setAttribute("data-state", state);
        upload.result.textContent = text;
    }

    // The receiver's answer page lists the file with the name it got, or
    // says in its heading why it stored nothing. (An older receiver sends
    // the browser home once the file is stored, and names no file.)
    function readAnswer(upload, request) {
        var page = new DOMParser().parseFromString(request.responseText, "text/html");
        var stored = page.querySelector("li[data-stored]");
        if (request.status === 200 && !stored) {
            settle(upload, "stored", "stored");
            return;
        }
        if (request.status === 200) {
            var name = stored.getAttribute("data-stored");
            upload.row.setAttribute("data-stored", name);
            settle(upload, "stored", name === stored.getAttribute("data-sent") ? "stored" : "stored as " + name);
            return;
        }
        var heading = page.querySelector("h1");
        var why = heading ? heading.textContent : request.status + " " + request.statusText;
        settle(upload, "failed", "not stored: " + why);
    }

    function sendNext() {
        if (sending || waiting.length === 0)
            return;
        sending = true;
        var upload = waiting.shift();
        var request = new XMLHttpRequest();
        var data = new FormData();
        data.append("attfile", upload.file, upload.file.name);
        data.append("Attach.x", "Post File");
        request.upload.onprogress = function (event) {
            if (!event.lengthComputable)
                return;
            upload.bar.max = Math.max(event.total, 1);
            upload.bar.value = event.loaded;
        };
        request.onload = function () {
            upload.bar.value = upload.bar.max;
            readAnswer(upload, request);
            finish();
        };
        request.onerror = function () {
            settle(upload, "failed",
                   "not stored: the connection broke off (the server refuses files over its size limit)");
            finish();
        };
        function finish() {
            sending = false;
            sendNext();
        }
        settle(upload, "sending", "sending");
        request.open("POST", form.action);
        request.send(data);
    }

    function post(files) {
        for (var i = 0; i < files.length; i++)
            waiting.push(addRow(files[i]));
        sendNext();
    }

    form.addEventListener("submit", function (event) {
        // With no file chosen, the form posts as it stands and the receiver says so.
        if (!chooser || !chooser.files || chooser.files.length === 0)
            return;
        event.preventDefault();
        post(chooser.files);
        form.reset();
    });

    function carriesFiles(event) {
        var types = event.dataTransfer ? event.dataTransfer.types : [];
        for (var i = 0; i < types.length; i++)
            if (types[i] === "Files")
                return true;
        return false;
    }
    document.addEventListener("dragover", function (event) {
        if (!carriesFiles(event))
            return;
        event.preventDefault();
        event.dataTransfer.dropEffect = "copy";
        document.body.className = "dropping";
    });
    document.addEventListener("dragleave", function (event) {
        if (!event.relatedTarget)
            document.body.className = "";
    });
    document.addEventListener("drop", function (event) {
        if (!carriesFiles(event))
            return;
        event.preventDefault();
        document.body.className = "";
        post(event.dataTransfer.files);
    });
})();
