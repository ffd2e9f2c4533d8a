// The progress bar of the browser's work against floods (drop-work.js),
// shown near the button that started it: a <progress> and its sentence,
// which are not a live region, so that a screen reader announces the start
// once (the status line) and not every percent. Shown, it is scrolled into
// view, for the visitor who pressed the button watches the screen there.

import { workingText } from "./drop-work.js";

export class WorkProgress {
  // `box` holds the bar (a <progress>) and its words (an element with the
  // class "work-words").
  constructor(box) {
    this.box = box;
    this.bar = box.querySelector("progress");
    this.words = box.querySelector(".work-words");
  }

  // `percent` done, or null once the work is over.
  show(percent) {
    if (percent === null) {
      this.box.hidden = true;
      return;
    }
    const appearing = this.box.hidden;
    this.bar.value = percent;
    this.words.textContent = workingText(percent);
    this.box.hidden = false;
    if (appearing) this.box.scrollIntoView({ block: "nearest" });
  }
}
