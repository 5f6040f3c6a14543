// The browser's GLUT made to behave as freeglut does for the viewer, and the
// canvas's context made opaque. Installed by webPrepareCanvas before glutInit,
// which registers the handlers below.
mergeInto(LibraryManager.library, {
  webPrepareCanvas__deps: ['$GLUT', '$Browser'],
  webPrepareCanvas: function() {
    var canvas = Module['canvas'];
    // The pointer's place on the canvas in CSS pixels, so that a drag turns
    // the model as far on a sharp screen (whose canvas holds more pixels
    // than it shows) as on any other.
    Browser.calculateMouseEvent = function(event) {
      var rect = canvas.getBoundingClientRect();
      var x = event.clientX - rect.left;
      var y = event.clientY - rect.top;
      Browser.mouseMovementX = x - Browser.mouseX;
      Browser.mouseMovementY = y - Browser.mouseY;
      Browser.mouseX = Math.round(x);
      Browser.mouseY = Math.round(y);
    };
    // The motion callback gets the position the pointer moved to (the
    // browser's GLUT passes the one before, losing each drag's last step),
    // and only while a button pressed on the canvas is held, so a drag on
    // the page's own controls leaves the view alone.
    GLUT.onMousemove = function(event) {
      var lastX = Browser.mouseX;
      var lastY = Browser.mouseY;
      Browser.calculateMouseEvent(event);
      if (Browser.mouseX == lastX && Browser.mouseY == lastY) return;
      if (GLUT.buttons != 0 && GLUT.motionFunc) {
        event.preventDefault();
        GLUT.saveModifiers(event);
        {{{ makeDynCall('vii', 'GLUT.motionFunc') }}}(Browser.mouseX, Browser.mouseY);
      }
    };
    GLUT.onMouseButtonDown = function(event) {
      Browser.calculateMouseEvent(event);
      if (event.target != canvas) return;
      GLUT.buttons |= (1 << event['button']);
      if (GLUT.mouseFunc) {
        event.preventDefault();
        GLUT.saveModifiers(event);
        {{{ makeDynCall('viiii', 'GLUT.mouseFunc') }}}(event['button'], 0, Browser.mouseX, Browser.mouseY);
      }
    };
    GLUT.onMouseButtonUp = function(event) {
      Browser.calculateMouseEvent(event);
      var bit = 1 << event['button'];
      if ((GLUT.buttons & bit) == 0) return;
      GLUT.buttons &= ~bit;
      if (GLUT.mouseFunc) {
        event.preventDefault();
        GLUT.saveModifiers(event);
        {{{ makeDynCall('viiii', 'GLUT.mouseFunc') }}}(event['button'], 1, Browser.mouseX, Browser.mouseY);
      }
    };
    // The wheel over the canvas is buttons 3 and 4, pressed and released, as
    // freeglut reports it; elsewhere it scrolls the page.
    GLUT.onMouseWheel = function(event) {
      if (event.target != canvas) return;
      Browser.calculateMouseEvent(event);
      var button = -Browser.getMouseWheelDelta(event) < 0 ? 4 : 3;
      event.preventDefault();
      if (GLUT.mouseFunc) {
        GLUT.saveModifiers(event);
        {{{ makeDynCall('viiii', 'GLUT.mouseFunc') }}}(button, 0, Browser.mouseX, Browser.mouseY);
        {{{ makeDynCall('viiii', 'GLUT.mouseFunc') }}}(button, 1, Browser.mouseX, Browser.mouseY);
      }
    };
    // Touch and pen through Pointer Events (the mouse keeps its own events
    // above): one finger or pen at a time drags as the left button does,
    // held by the canvas until it lifts. The browser's GLUT would make
    // mouse events of touches as well, only where touch events exist.
    GLUT.touchHandler = function() {};
    var pointerId = null;
    canvas.style.touchAction = 'none';
    canvas.addEventListener('pointerdown', function(event) {
      if (event.pointerType == 'mouse' || pointerId !== null) return;
      pointerId = event.pointerId;
      canvas.setPointerCapture(pointerId);
      event.preventDefault();
      Browser.calculateMouseEvent(event);
      GLUT.buttons |= 1;
      if (GLUT.mouseFunc) {{{ makeDynCall('viiii', 'GLUT.mouseFunc') }}}(0, 0, Browser.mouseX, Browser.mouseY);
    });
    canvas.addEventListener('pointermove', function(event) {
      if (event.pointerId !== pointerId) return;
      event.preventDefault();
      Browser.calculateMouseEvent(event);
      if (GLUT.motionFunc) {{{ makeDynCall('vii', 'GLUT.motionFunc') }}}(Browser.mouseX, Browser.mouseY);
    });
    var lift = function(event) {
      if (event.pointerId !== pointerId) return;
      pointerId = null;
      Browser.calculateMouseEvent(event);
      GLUT.buttons &= ~1;
      if (GLUT.mouseFunc) {{{ makeDynCall('viiii', 'GLUT.mouseFunc') }}}(0, 1, Browser.mouseX, Browser.mouseY);
    };
    canvas.addEventListener('pointerup', lift);
    canvas.addEventListener('pointercancel', lift);

    // Opaque: a context with destination alpha is composited with the page
    // behind it, which would show through the fur. glutCreateWindow takes
    // the context made here for the same canvas.
    var ctx = Browser.createContext(canvas, true, true,
                                    {alpha: false, depth: true, stencil: false, antialias: false});
    return ctx ? 1 : 0;
  },

  // Counts the frames shown, so the page (and its tests) can tell when a
  // change has reached the picture.
  glutSwapBuffers: function() {
    Module['framesShown'] = (Module['framesShown'] || 0) + 1;
  },
});
