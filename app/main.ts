// Wires the subsystems of the application page together.
import "./style.css";

const hello = document.getElementById("hello");
if (hello) hello.textContent = `Ravik Connect ${APP_VERSION} – bereit.`;
