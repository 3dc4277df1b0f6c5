// Module test page: the fake Web Serial and its IC-7000-like set, without the application.
import { installFakeSerial } from "../fake-serial";

(window as unknown as { fake: unknown }).fake = installFakeSerial();
